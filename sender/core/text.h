// Text helpers that several modules share: the marker-delimited value
// extractor, the code-page conversions (one iconv wrapper) and decimal text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnels {

// Copies the text between the first `opening` and the next `closing` into out
// (no terminating zero is added). 0 on success, -1 when a marker is missing,
// an argument is null, or the value has outSize characters or more.
int GetXmlValue(const char* text, const char* opening, const char* closing, char* out, unsigned outSize);

// Code-page conversions through iconv; the ANSI code page is 936 (GBK).
// nullptr when the text is null or cannot be converted.
std::unique_ptr<char[]> UnicodeToAnsi(const wchar_t* text);
std::unique_ptr<wchar_t[]> AnsiToUnicode(const char* text);
std::unique_ptr<char[]> Utf8ToGbk(const char* text);
// The ANSI code page back to UTF-8, for showing library texts on a UTF-8
// terminal; the text as it was when it cannot be converted.
std::string GbkToUtf8(std::string_view text);

// Decimal text of an int, as used in protocol texts.
std::string DecimalText(int value);

}  // namespace tarnels
