// The library's one setting (picture size) and the small text helpers that
// several modules share.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tarnels {

// Reads "pixel_s" from "Software\\vantrel" into ipix and sets the picture size; returns ipix.
int GetConfig();

// Copies the text between the first `opening` and the next `closing` into out
// (no terminating zero is added). 0 on success, -1 when a marker is missing,
// an argument is null, or the value has outSize characters or more.
int GetXmlValue(const char* text, const char* opening, const char* closing, char* out, unsigned outSize);

// Code-page conversions through iconv; the ANSI code page is 936 (GBK).
// nullptr when the text is null or cannot be converted.
std::unique_ptr<char[]> UnicodeToAnsi(const wchar_t* text);
std::unique_ptr<wchar_t[]> AnsiToUnicode(const char* text);
std::unique_ptr<char[]> Utf8ToGbk(const char* text);

// Decimal text of an int, as used in protocol texts.
std::string DecimalText(int value);

}  // namespace tarnels
