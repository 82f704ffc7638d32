/*
 * Decides which file names count as media by matching the text after the last dot against a fixed
 * extension list, ignoring ASCII case, and builds the URL for a chosen file. IsMediaFileName looks
 * only at the last path component. MediaFileUrl relies on UrlEncodePart to turn every byte outside
 * the unreserved set into "%" and two upper-case hex digits.
 */
#include "app/mediaserver/media_files.h"

#include <algorithm>
#include <array>

namespace mediaserver {
namespace {

// In the order of the filter text.
constexpr auto kMediaFileExtensions = std::to_array<std::string_view>({
    "avi", "wmv", "wmp", "wm", "asf", "rm", "ram", "rmvb", "mpg", "mpeg", "mpe", "m1v", "m2v", "mpv2", "mp2v",
    "dat", "mp4", "m4v", "m4p", "vob", "ac3", "dts", "mov", "qt", "3gp", "3gpp", "3g2", "3gp2", "swf", "ogg",
    "wma", "wav", "mid", "midi", "mpa", "mp2", "mp3", "m1a", "m2a", "m4a", "aac", "aif", "aifc", "aiff",
    "rpm", "ra", "rt", "rp", "ts", "wv", "m2ts", "cda", "flv", "asx", "m3u", "pls", "wvx", "wax", "wmx", "au",
    "snd", "ogm", "fli", "flc", "flic", "d2v", "mkv", "mka",
});

// Only ASCII letters are folded, so the result does not depend on the locale; bytes above 127,
// such as UTF-8, compare unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

}  // namespace

std::span<const std::string_view> MediaFileExtensions() { return kMediaFileExtensions; }

bool IsMediaFileName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot at index 0, as in ".mp3", is a name with no stem and is not media. Because the folder
  // part was removed first, "clips.avi/readme" has no extension at all.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  const auto extensions = MediaFileExtensions();
  return std::any_of(extensions.begin(), extensions.end(),
                     [extension](std::string_view known) { return EqualIgnoringCase(extension, known); });
}

std::string UrlEncodePart(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Converting to unsigned char first keeps bytes above 127 within the 0 to 15 range of kHex.
    // For example, byte 0xC3 gives "%C3" and a space gives "%20".
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

std::string MediaFileUrl(std::string_view address, std::string_view port_text, std::string_view file_name) {
  std::string url = "http://";
  url += address;
  url += ':';
  url += port_text;
  url += '/';
  url += UrlEncodePart(file_name);
  return url;
}

}  // namespace mediaserver
