/*
 * Builds a map from lower-case file extension to content type out of two database text formats,
 * and looks names up in it. Add keeps the first type an extension receives, so LoadSystem's order
 * gives globs2 priority over mime.types. Within globs2, an earlier line wins over a later one. A
 * missing database file reads as empty text and adds nothing.
 */
#include "app/mediaserver/mime_types.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace mediaserver {
namespace {

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // If the file cannot be opened, nothing is copied and the returned string is empty.
  text << in.rdbuf();
  return text.str();
}

// Calls visit(line) for every line of text.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  // "a\nb" visits "a" and then "b"; "a\n" visits only "a"; empty lines in the middle are visited
  // as empty views. CR bytes are left in the line.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

MimeTypes MimeTypes::LoadSystem() {
  MimeTypes types;
  types.AddGlobs2(ReadFile("/usr/share/mime/globs2"));
  types.AddMimeTypes(ReadFile("/etc/mime.types"));
  return types;
}

void MimeTypes::Add(std::string_view extension, std::string_view type) {
  if (extension.empty() || type.empty()) return;
  by_extension_.try_emplace(ToLower(extension), std::string(type));
}

void MimeTypes::AddGlobs2(std::string_view text) {
  ForEachLine(text, [this](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    // A line such as "50:video/mp4:*.mp4" yields type "video/mp4" and glob "*.mp4". A missing
    // second colon drops the line.
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) return;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view type = line.substr(first + 1, second - first - 1);
    std::string_view glob = line.substr(second + 1);
    const std::size_t flags = glob.find(':');
    if (flags != std::string_view::npos) {
      // Any flag text containing "cs" marks a case-sensitive glob, which a lookup that ignores
      // case cannot honour.
      if (glob.substr(flags + 1).find("cs") != std::string_view::npos) return;
      glob = glob.substr(0, flags);
    }
    if (glob.size() < 3 || glob.substr(0, 2) != "*.") return;
    const std::string_view extension = glob.substr(2);
    // "*.tar.gz" and "*.[ch]" are skipped, and the size check above requires at least one
    // character after "*.". So only single plain extensions such as "mp4" reach Add.
    if (extension.find_first_of("*?[].") != std::string_view::npos) return;
    Add(extension, type);
  });
}

void MimeTypes::AddMimeTypes(std::string_view text) {
  ForEachLine(text, [this](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    // Words are split on white space. The first word is the type and each later word an extension;
    // a line holding only a type adds nothing.
    std::istringstream words{std::string(line)};
    std::string type;
    std::string extension;
    if (!(words >> type)) return;
    while (words >> extension) Add(extension, type);
  });
}

std::optional<std::string> MimeTypes::ForFileName(std::string_view file_name) const {
  const std::size_t slash = file_name.rfind('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const std::size_t dot = file_name.rfind('.');
  // A name such as "clip." gives an empty extension, which Add never stores, so the lookup finds
  // nothing. "/m/Clip.MKV" looks up "mkv".
  if (dot == std::string_view::npos) return std::nullopt;
  const auto it = by_extension_.find(ToLower(file_name.substr(dot + 1)));
  if (it == by_extension_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mediaserver
