/*
 * Converts text between code pages through iconv and pulls marker-delimited values out of text.
 * Every conversion goes through Convert, which opens a fresh iconv descriptor for the call,
 * doubles its output buffer until iconv stops reporting a full buffer, and appends a zero
 * terminator sized for the target character type. ToArray then copies those bytes into an owned
 * array of that character type. GetXmlValue is a plain strstr search that copies bytes into the
 * caller's buffer.
 */
#include "sender/core/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <vector>

#include "sender/core/log.h"

namespace tarnels {
namespace {

// One iconv conversion descriptor, closed once.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (ok()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool ok() const {
    return cd_ != reinterpret_cast<iconv_t>(-1);
  }  // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts `length` bytes with iconv into a zero-terminated buffer of
// `terminator_size` zero bytes; empty optional on failure.
std::optional<std::vector<char>> Convert(const char* to, const char* from, const char* input, size_t length,
                                         size_t terminator_size) {
  const IconvHandle cd(to, from);
  if (!cd.ok()) return std::nullopt;
  // The first guess is four output bytes per input byte plus slack; a shortfall is handled by the
  // doubling below. Example: 10 input bytes give a 56-byte buffer.
  std::vector<char> out(length * 4 + 16);
  char* in_ptr = const_cast<char*>(input);
  size_t in_left = length;
  size_t used = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out_ptr = out.data() + used;
    // The last terminator_size bytes stay free so the terminator always fits without another
    // resize.
    size_t out_left = out.size() - used - terminator_size;
    const size_t result = iconv(cd.get(), &in_ptr, &in_left, &out_ptr, &out_left);
    // Progress is recorded before the result is checked, because on E2BIG iconv has already
    // written part of the output and advanced in_ptr and in_left. out_ptr is rebuilt from used
    // each round because the resize moves the buffer.
    used = static_cast<size_t>(out_ptr - out.data());
    if (result != static_cast<size_t>(-1)) break;
    // Only a full output buffer is retried; any other failure, such as an invalid or incomplete
    // sequence, gives no result.
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    out.resize(out.size() * 2);
  }
  if (!ok) return std::nullopt;
  // Empty input skips the loop, so the result is just the terminator.
  out.resize(used + terminator_size);
  std::memset(out.data() + used, 0, terminator_size);
  return out;
}

template <typename Char>
std::unique_ptr<Char[]> ToArray(const std::vector<char>& bytes) {
  // The element count is bytes divided by the character size: with a 4-byte wchar_t, 12 converted
  // bytes plus the 4-byte terminator give 4 elements.
  auto array = std::make_unique<Char[]>(bytes.size() / sizeof(Char));
  std::memcpy(array.get(), bytes.data(), bytes.size() / sizeof(Char) * sizeof(Char));
  return array;
}

constexpr const char* kAnsi = "GBK";
constexpr const char* kWide = "WCHAR_T";

}  // namespace

int GetXmlValue(const char* text, const char* opening, const char* closing, char* out, unsigned outSize) {
  if (text == nullptr || opening == nullptr || closing == nullptr || out == nullptr) return -1;
  const char* start = std::strstr(text, opening);
  if (start == nullptr) return -1;
  const char* end = std::strstr(start, closing);
  if (end == nullptr) return -1;
  const char* value = start + std::strlen(opening);
  if (end < value) return -1;  // closing overlaps the opening marker itself
  const size_t length = static_cast<size_t>(end - value);
  if (length >= outSize) return -1;
  std::memcpy(out, value, length);
  // %.*s bounds the print because out carries no terminator.
  LogAt("getXmlValue", __LINE__, "--------name[%s],val[%.*s]---", opening, static_cast<int>(length), out);
  return 0;
}

std::unique_ptr<char[]> UnicodeToAnsi(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  // The length is in bytes, so the wide character count is multiplied by sizeof(wchar_t); the
  // terminator is left out.
  auto bytes = Convert(kAnsi, kWide, reinterpret_cast<const char*>(text), std::wcslen(text) * sizeof(wchar_t), 1);
  if (!bytes) {
    LogAt("UnicodeToAnsi", __LINE__, "-----------------UnicodeToAnsi return NULL.");
    return nullptr;
  }
  return ToArray<char>(*bytes);
}

std::unique_ptr<wchar_t[]> AnsiToUnicode(const char* text) {
  if (text == nullptr) return nullptr;
  // The terminator is one whole zero wide character.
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

std::string GbkToUtf8(std::string_view text) {
  auto bytes = Convert("UTF-8", kAnsi, text.data(), text.size(), 1);
  if (!bytes) return std::string(text);
  // The one terminator byte from Convert is dropped; std::string keeps its own.
  return std::string(bytes->data(), bytes->size() - 1);
}

std::string DecimalText(int value) { return std::to_string(value); }

}  // namespace tarnels
