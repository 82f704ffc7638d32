/*
 * Confines a request target to the media root in two passes. First the lexical path must lie
 * inside the lexical root. Then, after trailing parts that do not exist are cut into path_info,
 * the real path with links resolved must lie inside the real root. The second pass stops a link
 * inside the root from reaching a file outside it.
 */
#include "app/mediaserver/target_mapping.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace mediaserver {
namespace {

std::optional<std::string> RealPath(const std::string& path) {
  // realpath with a null buffer allocates its result, which the unique_ptr frees; it fails when
  // any part is missing.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// True when some part of path below root starts with ".".
bool HasHiddenPart(std::string_view path, std::string_view root) {
  // For root "/" the whole path is scanned, since cutting one character would drop the slash
  // before the first part.
  const std::string_view below = root == "/" ? path : path.substr(root.size());
  for (std::size_t i = 0; i < below.size(); ++i) {
    if (below[i] == '/' && i + 1 < below.size() && below[i + 1] == '.') return true;
  }
  return false;
}

std::string_view Parent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> NormalizePath(std::string_view absolute) {
  if (absolute.empty() || absolute.front() != '/') return std::nullopt;
  if (absolute.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // <= lets the part after the last slash be read; "/a//./b/../c" gives parts a and c, so "/a/c",
  // and a ".." at the top is dropped.
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string_view::npos) end = absolute.size();
    const std::string_view part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normalized;
  for (const std::string_view part : parts) {
    normalized += '/';
    normalized += part;
  }
  if (normalized.empty()) normalized = "/";
  if (normalized.size() >= PATH_MAX) return std::nullopt;
  return normalized;
}

bool IsInside(std::string_view path, std::string_view root) {
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
  if (path.size() == root.size()) return true;
  // The slash check keeps "/media2" from counting as inside "/media".
  return root == "/" || path[root.size()] == '/';
}

MappedTarget MapTarget(std::string_view root, std::string_view target) {
  MappedTarget mapped;
  const std::optional<std::string> lexical_root = root.empty() ? std::nullopt : NormalizePath(root);
  const std::optional<std::string> lexical =
      lexical_root ? NormalizePath(std::string(root) + std::string(target)) : std::nullopt;
  if (!lexical_root || !lexical || !IsInside(*lexical, *lexical_root)) {
    mapped.status = 400;
    return mapped;
  }

  // Shorten the path until something exists; what was cut off is path info.
  std::string existing = *lexical;
  struct stat info {};
  // stat follows links. With root "/m" and target "/v.mp4/x/y", where only "/m/v.mp4" exists,
  // path_info becomes "/x/y"; reaching the root's length with nothing found gives 404.
  while (::stat(existing.c_str(), &info) != 0) {
    if (existing.size() <= lexical_root->size()) {
      mapped.status = 404;
      return mapped;
    }
    const std::string_view parent = Parent(existing);
    mapped.path_info.insert(0, existing.substr(parent.size()));
    existing = std::string(parent);
  }

  const std::optional<std::string> real_root = RealPath(*lexical_root);
  const std::optional<std::string> real = RealPath(existing);
  if (!real_root || !real) {
    mapped.status = 404;
    return mapped;
  }
  if (!IsInside(*real, *real_root)) {
    mapped.status = 400;
    return mapped;
  }
  if (::stat(real->c_str(), &info) != 0) {
    mapped.status = 404;
    return mapped;
  }
  mapped.is_folder = S_ISDIR(info.st_mode);
  // Extra parts after a folder name things that do not exist in it, so the answer is 404.
  if (mapped.is_folder && !mapped.path_info.empty()) {
    mapped.status = 404;
    return mapped;
  }
  // Both forms are checked, so a dot part in the link's own path or in its destination marks it
  // hidden.
  mapped.hidden = HasHiddenPart(existing, *lexical_root) || HasHiddenPart(*real, *real_root);
  mapped.path = *real;
  return mapped;
}

}  // namespace mediaserver
