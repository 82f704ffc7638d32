// Per-user settings store with the shape of the Windows registry.
//
// A key such as "Software\\vantrel" is one file under
// $XDG_CONFIG_HOME/vantrel/registry/ (~/.config when unset) holding typed
// values: DWORD (32-bit unsigned) or SZ (text). Opening a key that was never
// created fails, as the original store does. Every change rewrites the file
// atomically (temp file + rename) under an exclusive flock, so writers in
// several threads and processes never lose each other's values, and a reader
// never sees a half-written file. Lines it cannot parse are skipped, never fatal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using RegistryValue = std::variant<uint32_t, std::string>;  // REG_DWORD or REG_SZ

class RegistryKey {
 public:
  // Opens an existing key; nullopt when it does not exist.
  static std::optional<RegistryKey> Open(std::string_view key_path);
  // Opens the key, creating it (and its file) when missing; nullopt on I/O failure.
  static std::optional<RegistryKey> Create(std::string_view key_path);
  // Removes the whole key; true when it existed.
  static bool DeleteKey(std::string_view key_path);

  std::optional<RegistryValue> Read(std::string_view name) const;
  std::optional<uint32_t> ReadDword(std::string_view name) const;  // nullopt when missing or not a DWORD
  std::optional<std::string> ReadString(std::string_view name) const;  // nullopt when missing or not SZ

  bool Write(std::string_view name, const RegistryValue& value);
  bool Delete(std::string_view name);  // true when the value existed and is gone

  std::map<std::string, RegistryValue> ReadAll() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  explicit RegistryKey(std::filesystem::path file) : file_(std::move(file)) {}
  std::filesystem::path file_;
};

// Folder that holds the key files.
std::filesystem::path RegistryRoot();

// Text form of a store, one value per line; exposed for tests of damaged files.
std::map<std::string, RegistryValue> ParseRegistryText(std::string_view text);
std::string FormatRegistryText(const std::map<std::string, RegistryValue>& values);

}  // namespace platform
