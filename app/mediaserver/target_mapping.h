// Maps a request target to a file or folder inside the media root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mediaserver {

struct MappedTarget {
  int status = 0;          // 0 when mapped, else 400 (outside the root) or 404 (nothing there)
  std::string path;        // the resolved path (symbolic links followed) of what was found
  std::string path_info;   // trailing parts of the target below an existing file, "/a/b"
  bool is_folder = false;
  bool hidden = false;     // some part below the root starts with "."
};

// Turns an absolute path into its lexical canonical form: repeated "/" and "."
// parts removed, ".." parts applied (never above "/"), no trailing "/".
// Returns nothing for a relative path, an embedded NUL or a result longer than
// the platform's path limit.
std::optional<std::string> NormalizePath(std::string_view absolute);

// True when path equals root or lies below it ("root/..."); exact comparison.
bool IsInside(std::string_view path, std::string_view root);

// Maps root + target. The lexical path must lie inside the lexical root, and
// once symbolic links are resolved the real path must lie inside the real root;
// otherwise (and when root is empty) the answer is 400. Parts that do not exist
// are moved into path_info until an existing path is found; when that is a
// folder, or nothing exists, the answer is 404.
MappedTarget MapTarget(std::string_view root, std::string_view target);

}  // namespace mediaserver
