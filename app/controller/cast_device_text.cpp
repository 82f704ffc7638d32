/*
 * Turns the engine's fixed-width name bytes into text fit for display, and compares a receiver
 * record with an address and two ports. DisplayableUtf8 walks the bytes with SequenceLength. It
 * copies each valid UTF-8 sequence whole, puts the replacement sequence in place of each invalid
 * byte, and stops at a sequence that runs past the end.
 */
#include "app/controller/cast_device_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at text[i], 0 when invalid, -1 when it
// is valid so far but ends early.
int SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int length = 0;
  unsigned min = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // The lead byte keeps its low 7-length bits: for a 3-byte lead 0xE2, 0x7F >> 3 = 0x0F, which
  // leaves 0x2.
  unsigned code = lead & (0x7Fu >> length);
  for (int k = 1; k < length; ++k) {
    // A bad continuation byte met before the end gives 0 first; -1 is returned only when the bytes
    // so far are valid.
    if (i + static_cast<std::size_t>(k) >= text.size()) return -1;
    const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong forms (below min), values past U+10FFFF and surrogates; for example E0 80 80
  // decodes to 0, which is below 0x800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string DisplayableUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int length = SequenceLength(bytes, i);
    if (length < 0) break;  // cut at the end
    if (length == 0) {
      out += kReplacement;
      // Moving on by one byte lets the following bytes be tried again as lead bytes.
      ++i;
      continue;
    }
    out.append(bytes.substr(i, static_cast<std::size_t>(length)));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

bool SameReceiver(const CastDevice& device, std::string_view ip, int raop_port, int airplay_port) {
  return FieldText(device.ip) == ip && device.raopPort == raop_port && device.airplayPort == airplay_port;
}

}  // namespace vantrel
