// Which files the media server hands out besides the chosen one, and how a
// file name goes into the URL that is pushed to the receiver.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace mediaserver {

// Extensions (lower case, without the dot) of the media file box's open-file
// filter: the common audio, video and playlist formats.
std::span<const std::string_view> MediaFileExtensions();

// True when the name's extension (the text after its last ".") is one of
// MediaFileExtensions(), compared without regard to case.
bool IsMediaFileName(std::string_view name);

// Percent-encodes every byte of a path part except unreserved characters, so
// that names with spaces, "#", "?", "%" or UTF-8 text make working URLs.
std::string UrlEncodePart(std::string_view text);

// "http://" + address + ":" + port_text + "/" + the encoded file name: the
// URL under which a server on that port answers for the chosen file.
std::string MediaFileUrl(std::string_view address, std::string_view port_text, std::string_view file_name);

}  // namespace mediaserver
