/*
 * Reads the picture-size setting from the registry and supplies XML value extraction and iconv
 * conversions between wide text, GBK and UTF-8. Convert is the shared core: it grows its output
 * buffer on E2BIG, then appends a zero terminator as wide as one character. ToArray copies that
 * result into an owned array.
 */
#include "sender/api/config.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/registry.h"
#include "sender/api/log.h"
#include "sender/api/session_state.h"

namespace tarnels {
namespace {

// Converts `length` bytes with iconv into a zero-terminated buffer of
// `terminator_size` zero bytes; empty optional on failure.
std::optional<std::vector<char>> Convert(const char* to, const char* from, const char* input, size_t length,
                                         size_t terminator_size) {
  iconv_t cd = iconv_open(to, from);
  // Fails for any encoding pair that iconv cannot open.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // The first guess is four bytes per input byte plus slack; the buffer doubles whenever it turns
  // out too small.
  std::vector<char> out(length * 4 + 16);
  char* in_ptr = const_cast<char*>(input);
  size_t in_left = length;
  size_t used = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out_ptr = out.data() + used;
    // Room for the terminator is held back, so it can always be appended after the loop.
    size_t out_left = out.size() - used - terminator_size;
    const size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    used = static_cast<size_t>(out_ptr - out.data());
    // A result other than -1 means all input was converted. E2BIG means the buffer filled; any
    // other error, such as invalid input, fails.
    if (result != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    out.resize(out.size() * 2);
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // For example, 5 converted bytes with a 1-byte terminator give a 6-byte buffer ending in zero.
  out.resize(used + terminator_size);
  std::memset(out.data() + used, 0, terminator_size);
  return out;
}

template <typename Char>
std::unique_ptr<Char[]> ToArray(const std::vector<char>& bytes) {
  // Trailing bytes that do not fill a whole Char are dropped.
  auto array = std::make_unique<Char[]>(bytes.size() / sizeof(Char));
  std::memcpy(array.get(), bytes.data(), bytes.size() / sizeof(Char) * sizeof(Char));
  return array;
}

constexpr const char* kAnsi = "GBK";
constexpr const char* kWide = "WCHAR_T";

}  // namespace

int GetConfig() {
  PictureSettings& picture = Picture();
  if (auto key = platform::RegistryKey::Open("Software\\vantrel")) {
    if (auto value = key->ReadDword("pixel_s")) picture.ipix = static_cast<int>(*value);
  }
  // 1 and 3 select 1920x1080, and 2 selects 1280x720. Any other value keeps the current size, and
  // ipix keeps its value when the key or the value is missing.
  switch (picture.ipix.load()) {
    case 1:
    case 3:
      picture.iairplaywidth = 1920;
      picture.iairplayheight = 1080;
      break;
    case 2:
      picture.iairplaywidth = 1280;
      picture.iairplayheight = 720;
      break;
    default:
      break;  // keep the size set last
  }
  DebugOutput("getConfig:ipix=[%d],iairplaywidth=[%d], iairplayheight=[%d]", picture.ipix.load(),
              picture.iairplaywidth.load(), picture.iairplayheight.load());
  return picture.ipix;
}

int GetXmlValue(const char* text, const char* opening, const char* closing, char* out, unsigned outSize) {
  if (text == nullptr || opening == nullptr || closing == nullptr || out == nullptr) return -1;
  const char* start = std::strstr(text, opening);
  if (start == nullptr) return -1;
  const char* end = std::strstr(start, closing);
  if (end == nullptr) return -1;
  const char* value = start + std::strlen(opening);
  // For example, text "<a>" with opening "<a>" and closing "a>" finds the closing inside the
  // opening, before the value starts.
  if (end < value) return -1;  // closing overlaps the opening marker itself
  const size_t length = static_cast<size_t>(end - value);
  // One byte must stay spare even though no terminator is written: with outSize 8, a 7-byte value
  // fits and an 8-byte value fails.
  if (length >= outSize) return -1;
  std::memcpy(out, value, length);
  DebugOutput("---[%s][%d]--------name[%s],val[%.*s]---", "getXmlValue", __LINE__, opening,
              static_cast<int>(length), out);
  return 0;
}

std::unique_ptr<char[]> UnicodeToAnsi(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  // The length is given in bytes and excludes the terminating wide zero.
  auto bytes = Convert(kAnsi, kWide, reinterpret_cast<const char*>(text), std::wcslen(text) * sizeof(wchar_t), 1);
  if (!bytes) {
    DebugOutput("---[%s][%d]-----------------UnicodeToAnsi return NULL.", "UnicodeToAnsi", __LINE__);
    return nullptr;
  }
  return ToArray<char>(*bytes);
}

std::unique_ptr<wchar_t[]> AnsiToUnicode(const char* text) {
  if (text == nullptr) return nullptr;
  auto bytes = Convert(kWide, kAnsi, text, std::strlen(text), sizeof(wchar_t));
  if (!bytes) return nullptr;
  return ToArray<wchar_t>(*bytes);
}

std::unique_ptr<char[]> Utf8ToGbk(const char* text) {
  if (text == nullptr) return nullptr;
  auto bytes = Convert(kAnsi, "UTF-8", text, std::strlen(text), 1);
  if (!bytes) return nullptr;
  return ToArray<char>(*bytes);
}

std::string DecimalText(int value) { return std::to_string(value); }

}  // namespace tarnels
