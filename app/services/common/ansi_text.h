// The services' wire and file texts are in the system ANSI code page of the
// original platform, code page 936 (GBK); the program itself works in UTF-8.
// Characters without a GBK form become "?", as the platform's converter does.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::services {

std::string Utf8ToAnsi(std::string_view utf8);
// Bytes that are not valid GBK become U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace vantrel::services
