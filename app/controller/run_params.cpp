/*
 * Implements the run parameter map, its text form and its file. Loading parses outside the lock
 * and then merges under it. Saving formats under the lock and writes the file outside it. Storable
 * keeps every stored entry readable back as one "key|value" line.
 */
#include "app/controller/run_params.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>

#include "app/services/system/text_utils.h"

namespace vantrel {
namespace {

// A "|" would split a line into three fields, which the parser skips on reload. A "\r" or "\n"
// would break the line apart.
bool Storable(std::string_view text) { return text.find_first_of("|\r\n") == std::string_view::npos; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // Interrupted writes are retried, and partial writes advance through the bytes. Any other
    // failure, or a zero-byte write, returns false.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Writes bytes to path through a temporary file in the same folder and a rename.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // mkstemp replaces the X's in temp itself. The temporary file sits next to the target, so the
  // rename stays within one file system.
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp creates the file as 0600, hence the fchmod. fsync puts the contents on disk before the
  // rename. close runs even after an earlier failure.
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is removed and the old file stays untouched.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

int LeadingDecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at INT_MAX+1 still lets "-2147483648" give INT_MIN while avoiding overflow.
    // Example: "99999999999" gives INT_MAX, and "-99999999999" gives INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

RunParams::RunParams(std::filesystem::path file) : file_(std::move(file)) {}

RunParams::Map RunParams::ParseRunParams(std::string_view text) {
  Map entries;
  for (std::string& line : SplitText(text, "\n")) {
    // Files edited on Windows end lines with "\r\n"; the "\r" belongs to no value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitText(line, "|");
    // Lines with no "|" or with several "|" are skipped.
    if (fields.size() != 2) continue;
    // When a key appears twice, the later line wins.
    entries.insert_or_assign(fields[0], fields[1]);
  }
  return entries;
}

std::string RunParams::FormatRunParams(const Map& entries) {
  std::string text;
  for (const auto& [key, value] : entries) {
    text += key;
    text += '|';
    text += value;
    text += '\n';
  }
  return text;
}

bool RunParams::LoadRunParams() {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is not an error; only bad() marks a failed read.
  if (in.bad()) return false;
  Map loaded = ParseRunParams(text);
  std::lock_guard lock(mutex_);
  // Keys already in the map that the file lacks keep their values.
  for (auto& [key, value] : loaded) entries_.insert_or_assign(key, std::move(value));
  return true;
}

bool RunParams::SaveRunParams() const {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    // An empty map returns true without touching the file.
    if (entries_.empty()) return true;
    text = FormatRunParams(entries_);
  }
  // The disk write happens outside the lock, so other threads are not held up by file I/O.
  return ReplaceFileAtomically(file_, text);
}

bool RunParams::SetRunParamText(std::string_view key, std::string_view text) {
  if (key.empty() || !Storable(key) || !Storable(text)) return false;
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(key), std::string(text));
  return true;
}

bool RunParams::SetRunParamInt(std::string_view key, int value) {
  return SetRunParamText(key, std::to_string(value));
}

std::optional<std::string> RunParams::GetRunParamText(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::optional<int> RunParams::GetRunParamInt(std::string_view key) const {
  const auto text = GetRunParamText(key);
  if (!text) return std::nullopt;
  // Example: "52244abc" gives 52244, and "abc" gives 0.
  return LeadingDecimalValue(*text);
}

RunParams::Map RunParams::Snapshot() const {
  std::lock_guard lock(mutex_);
  // A copy is returned, so the caller can walk it without holding the lock.
  return entries_;
}

void RunParams::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace vantrel
