// A temporary folder tree for media server tests, removed on destruction.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace mediaserver::testing {

class TempTree {
 public:
  // mkdtemp fills in the XXXXXX of pattern in place and returns null on failure, which leaves
  // root_ empty.
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mediaserver-test.XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempTree() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // Path only joins strings with "/" and normalizes nothing, so nested relative paths such as
  // "media/sub/clip.mkv" work as written.
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void Write(const std::string& relative, const std::string& content) const {
    // Parent folders are created first, so a nested file can be written into an empty tree.
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << content;
  }
  void Folder(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }
  // The destination is stored as given: a relative destination resolves from the link's own
  // folder, and an absolute one is kept whole.
  void Link(const std::string& relative, const std::string& destination) const {
    std::filesystem::create_symlink(destination, Path(relative));
  }

 private:
  std::string root_;
};

}  // namespace mediaserver::testing
