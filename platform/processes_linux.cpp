/*
 * Names the program behind a process id on Linux. Executable resolves the id to a binary path
 * through the /proc exe link and reports whether that path was readable, denied or gone.
 * ProductName turns the path into a display name by scanning desktop entries in the XDG
 * application folders and handing each file's text to DesktopEntryNameFor. Names are cached per
 * path for the inspector's lifetime, with the bare file name as the fallback.
 */
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/window_system.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The search order decides which entry wins, since ProductName stops at the first match. The user
// folder comes first: XDG_DATA_HOME when it is absolute, else HOME/.local/share. Then come the
// XDG_DATA_DIRS entries, defaulting to /usr/local/share and then /usr/share when that variable is
// unset or empty.
std::vector<fs::path> ApplicationFolders() {
  std::vector<fs::path> folders;
  const char* home_data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (home_data != nullptr && *home_data == '/') {
    folders.emplace_back(fs::path(home_data) / "applications");
  } else if (home != nullptr && *home != '\0') {
    folders.emplace_back(fs::path(home) / ".local/share/applications");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::istringstream parts(list);
  for (std::string dir; std::getline(parts, dir, ':');)
    if (!dir.empty()) folders.emplace_back(fs::path(dir) / "applications");
  return folders;
}

// First word of an Exec line, without quotes.
std::string ExecProgram(std::string_view exec) {
  while (!exec.empty() && exec.front() == ' ') exec.remove_prefix(1);
  // A quoted program runs to the next quote, or to the end when no quote closes it. For example,
  // "/opt/my app/run" --x gives /opt/my app/run, while firefox %u gives firefox.
  if (!exec.empty() && exec.front() == '"') {
    exec.remove_prefix(1);
    return std::string(exec.substr(0, exec.find('"')));
  }
  return std::string(exec.substr(0, exec.find(' ')));
}

class LinuxProcessInspector final : public ProcessInspector {
 public:
  ProcessImage Executable(uint32_t pid) override {
    ProcessImage image;
    if (pid == 0) return image;
    std::error_code ec;
    fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
    if (!ec) {
      // A replaced binary reads as "path (deleted)"; the name is still right.
      std::string text = exe.string();
      // 10 is the length of " (deleted)".
      if (text.ends_with(" (deleted)")) exe = text.substr(0, text.size() - 10);
      image.access = ProcessAccess::kOk;
      image.executable = exe;
      return image;
    }
    // A permission error means the process exists but cannot be read; any other error is taken to
    // mean the process is gone.
    image.access = (ec == std::errc::permission_denied) ? ProcessAccess::kDenied : ProcessAccess::kGone;
    return image;
  }

  std::string ProductName(const fs::path& executable) override {
    if (executable.empty()) return {};
    // Fallback names are cached too, so each executable's folders are scanned only once, and
    // desktop entries added later are not seen by this inspector.
    auto cached = cache_.find(executable);
    if (cached != cache_.end()) return cached->second;
    std::string name = executable.filename().string();
    for (const fs::path& folder : ApplicationFolders()) {
      std::error_code ec;
      // A missing or unreadable folder ends its loop through the error code instead of throwing.
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".desktop") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (auto entry_name = DesktopEntryNameFor(text.str(), executable)) {
          name = *entry_name;
          cache_[executable] = name;
          return name;
        }
      }
    }
    cache_[executable] = name;
    return name;
  }

 private:
  std::map<fs::path, std::string> cache_;
};

}  // namespace

// Only the [Desktop Entry] group counts. An absolute Exec or TryExec program must equal the whole
// path; a bare one must match only the file name, so Exec=firefox %u matches
// /usr/lib/firefox/firefox. A later Name= line replaces an earlier one, and localized Name[xx]=
// lines are ignored. Hidden=true or an empty name rejects the entry.
std::optional<std::string> DesktopEntryNameFor(const std::string& entry_text, const fs::path& executable) {
  std::istringstream lines(entry_text);
  bool in_main_group = false;
  bool matches = false;
  bool hidden = false;
  std::optional<std::string> name;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    if (line.starts_with("Name=")) {
      name = line.substr(5);
    } else if (line.starts_with("Exec=") || line.starts_with("TryExec=")) {
      const std::string program = ExecProgram(std::string_view(line).substr(line.find('=') + 1));
      if (program.empty()) continue;
      const fs::path program_path(program);
      if (program_path.is_absolute() ? program_path == executable
                                     : program_path.filename() == executable.filename())
        matches = true;
    } else if (line == "Hidden=true") {
      hidden = true;
    }
  }
  if (!matches || hidden || !name || name->empty()) return std::nullopt;
  return name;
}

std::unique_ptr<ProcessInspector> MakeLinuxProcessInspector() { return std::make_unique<LinuxProcessInspector>(); }

}  // namespace platform
