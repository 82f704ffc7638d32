/*
 * Converts text between UTF-8 and GBK with iconv; input that is pure ASCII comes back unchanged
 * without opening a converter. Convert drains output in 1 KiB chunks and writes a replacement for
 * each rejected sequence instead of failing.
 */
#include "app/services/common/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace vantrel::services {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Converts `input`; a byte sequence the converter rejects is skipped (one
// input byte, or one UTF-8 sequence) and `replacement` is written instead.
std::string Convert(const char* to, const char* from, std::string_view input, std::string_view replacement,
                    bool from_utf8) {
  IconvHandle cd(iconv_open(to, from));
  // release keeps the deleter from closing the failed handle; the input comes back unconverted.
  if (cd.get() == reinterpret_cast<iconv_t>(-1)) {
    cd.release();
    return std::string(input);
  }
  std::string output;
  output.reserve(input.size() * 2);
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char chunk[1024];
  while (in_left > 0) {
    char* out = chunk;
    size_t out_left = sizeof(chunk);
    const size_t result = iconv(cd.get(), &in, &in_left, &out, &out_left);
    output.append(chunk, sizeof(chunk) - out_left);
    // Any result other than -1 means all input was taken; E2BIG only means the chunk filled.
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): skip what cannot be converted.
    size_t skip = 1;
    if (from_utf8) {
      const auto lead = static_cast<unsigned char>(*in);
      // From the UTF-8 lead byte: 0xE4 skips 3 bytes, a stray 0x80 skips 1; clamped to what is
      // left.
      skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (skip > in_left) skip = in_left;
    }
    in += skip;
    in_left -= skip;
    output.append(replacement);
    // Resets the converter's shift state before it continues after the skipped bytes.
    static_cast<void>(iconv(cd.get(), nullptr, nullptr, nullptr, nullptr));
  }
  return output;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert("GBK", "UTF-8", utf8, "?", true);
}

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  return Convert("UTF-8", "GBK", ansi, "\xEF\xBF\xBD", false);
}

}  // namespace vantrel::services
