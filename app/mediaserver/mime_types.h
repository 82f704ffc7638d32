// Content types by file extension, from the shared MIME database.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mediaserver {

class MimeTypes {
 public:
  // Reads the system's databases: the freedesktop.org shared MIME database
  // (/usr/share/mime/globs2) first, then /etc/mime.types for extensions it
  // does not name. Missing files leave the table empty (no Content-Type line).
  static MimeTypes LoadSystem();

  // Adds the simple "*.ext" globs of a globs2 text ("weight:type:glob[:flags]",
  // highest weight first); case-sensitive and patterned globs are skipped.
  // An extension keeps the first type it was given.
  void AddGlobs2(std::string_view text);
  // Adds the lines "type ext ext ..." of a mime.types text.
  void AddMimeTypes(std::string_view text);

  // The type for a file name's extension (the text after its last "."),
  // compared without regard to case.
  std::optional<std::string> ForFileName(std::string_view file_name) const;

  std::size_t size() const { return by_extension_.size(); }

 private:
  void Add(std::string_view extension, std::string_view type);

  std::unordered_map<std::string, std::string> by_extension_;
};

}  // namespace mediaserver
