/*
 * Stores registry-style keys as small text files. Each key path becomes one .reg file under
 * RegistryRoot, holding one name=dword:hex or name=sz:text line per value, with % escapes. Every
 * change is a read-modify-write through Modify, serialised by a process-wide mutex and an flock on
 * the key's .lock file. It is published by writing a temporary file and renaming it over the key.
 * Reads take no lock and rely on that rename to see either the old or the new file whole.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/unique_fd.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Serialises writers inside the process; flock does the same across processes.
std::mutex g_write_mutex;

// Control bytes, DEL, '%' and '=' become %XX in uppercase hex, so names and values stay on one
// line and the first '=' still splits them. For example, a=b followed by a newline becomes
// a%3Db%0A.
std::string Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '%' || c == '=' || c == 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more characters; "%4" at the end, or a non-hex digit, makes the whole text
    // invalid.
    if (i + 2 >= text.size()) return std::nullopt;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int hi = hex(text[i + 1]);
    const int lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// "Software\\vantrel" -> <root>/Software/vantrel.reg; path parts that could
// escape the root ("..", empty) are encoded instead of followed.
fs::path KeyFile(std::string_view key_path) {
  // Backslashes split the key into path parts. Because the loop also runs when start equals the
  // size, a trailing backslash or an empty key yields an empty final part. Unsafe parts get a '%'
  // prefix with '/' and '.' turned into '_', so ".." becomes %__ and "" becomes %.
  fs::path file = RegistryRoot();
  size_t start = 0;
  while (start <= key_path.size()) {
    size_t end = key_path.find('\\', start);
    if (end == std::string_view::npos) end = key_path.size();
    std::string part(key_path.substr(start, end - start));
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
      std::string safe;
      for (char c : part) safe += (c == '/' || c == '.') ? '_' : c;
      part = "%" + safe;
    }
    file /= part;
    start = end + 1;
  }
  file += ".reg";
  return file;
}

// An absent or unreadable file gives an empty string, which parses to no values.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Locks the key's lock file for the lifetime of the object.
class KeyLock {
 public:
  explicit KeyLock(const fs::path& file) {
    fd_ = UniqueFd(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd_) {
      // The lock is held until fd_ closes with this object; an interrupted wait is retried.
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  bool ok() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

bool WriteAtomically(const fs::path& file, const std::string& text) {
  // The pid keeps the temporary names of different processes apart; inside one process,
  // g_write_mutex already keeps writers apart.
  const fs::path temp = file.string() + ".tmp." + std::to_string(::getpid());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return false;
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::unlink(temp.c_str());
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // fsync runs before the rename, so the key is only replaced by a file whose data has been
  // synced. release hands the descriptor to close, so UniqueFd does not close it a second time. On
  // any failure the temporary file is removed and the key file is left as it was.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Read-modify-write of one key file under both locks.
template <typename Change>
bool Modify(const fs::path& file, Change change) {
  std::lock_guard guard(g_write_mutex);
  KeyLock lock(file);
  if (!lock.ok()) return false;
  auto values = ParseRegistryText(ReadFile(file));
  // A change that returns false skips the write, and the result is false. Lines that failed to
  // parse are absent from values, so any write drops them from the file.
  if (!change(values)) return false;
  return WriteAtomically(file, FormatRegistryText(values));
}

}  // namespace

fs::path RegistryRoot() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (config != nullptr && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr && *home ? home : "/tmp") / ".config";
  }
  return base / "vantrel" / "registry";
}

std::map<std::string, RegistryValue> ParseRegistryText(std::string_view text) {
  std::map<std::string, RegistryValue> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto name = Unescape(line.substr(0, eq));
    const std::string_view rest = line.substr(eq + 1);
    if (!name) continue;
    if (rest.starts_with("dword:")) {
      const std::string digits(rest.substr(6));
      // At most eight hex digits are accepted, so the value fits in 32 bits; dword:0000002a reads
      // as 42, and a trailing non-hex character rejects the line through stop.
      if (digits.empty() || digits.size() > 8) continue;
      char* stop = nullptr;
      const unsigned long v = std::strtoul(digits.c_str(), &stop, 16);
      if (*stop != '\0') continue;
      // A repeated name keeps its last value.
      values[*name] = static_cast<uint32_t>(v);
    } else if (rest.starts_with("sz:")) {
      auto value = Unescape(rest.substr(3));
      if (value) values[*name] = *value;
    }
  }
  return values;
}

std::string FormatRegistryText(const std::map<std::string, RegistryValue>& values) {
  std::string text;
  for (const auto& [name, value] : values) {
    text += Escape(name);
    if (const auto* dword = std::get_if<uint32_t>(&value)) {
      char hex[16];
      // Dwords are written as eight lowercase hex digits (42 as 0000002a), and the map keeps the
      // lines sorted by name.
      std::snprintf(hex, sizeof hex, "%08x", *dword);
      text += "=dword:";
      text += hex;
    } else {
      text += "=sz:" + Escape(std::get<std::string>(value));
    }
    text += '\n';
  }
  return text;
}

std::optional<RegistryKey> RegistryKey::Open(std::string_view key_path) {
  fs::path file = KeyFile(key_path);
  std::error_code ec;
  // Open never creates anything; a missing key file gives nullopt.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return RegistryKey(std::move(file));
}

std::optional<RegistryKey> RegistryKey::Create(std::string_view key_path) {
  fs::path file = KeyFile(key_path);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (fs::is_regular_file(file, ec)) return RegistryKey(std::move(file));
  // An absent key file is written empty through a no-op change. That change still keeps anything
  // another writer stored meanwhile, because Modify reads the file first. Directory errors above
  // surface here as a failed lock or write.
  if (!Modify(file, [](auto&) { return true; })) return std::nullopt;
  return RegistryKey(std::move(file));
}

bool RegistryKey::DeleteKey(std::string_view key_path) {
  const fs::path file = KeyFile(key_path);
  // Only the .reg file is removed, under the in-process mutex but without the flock; its .lock
  // file and any subkey folder remain. The result is false when the file was absent or could not
  // be removed.
  std::lock_guard guard(g_write_mutex);
  std::error_code ec;
  return fs::remove(file, ec);
}

std::map<std::string, RegistryValue> RegistryKey::ReadAll() const {
  return ParseRegistryText(ReadFile(file_));
}

std::optional<RegistryValue> RegistryKey::Read(std::string_view name) const {
  // Each read parses the whole file again, without locking.
  auto values = ReadAll();
  auto it = values.find(std::string(name));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<uint32_t> RegistryKey::ReadDword(std::string_view name) const {
  auto value = Read(name);
  // A value of the other type reads as absent.
  if (!value || !std::holds_alternative<uint32_t>(*value)) return std::nullopt;
  return std::get<uint32_t>(*value);
}

std::optional<std::string> RegistryKey::ReadString(std::string_view name) const {
  auto value = Read(name);
  if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
  return std::get<std::string>(*value);
}

bool RegistryKey::Write(std::string_view name, const RegistryValue& value) {
  return Modify(file_, [&](auto& values) {
    // This replaces any previous value of either type.
    values[std::string(name)] = value;
    return true;
  });
}

bool RegistryKey::Delete(std::string_view name) {
  // The result is false when the name was absent, and then the file is not rewritten.
  return Modify(file_, [&](auto& values) { return values.erase(std::string(name)) > 0; });
}

}  // namespace platform
