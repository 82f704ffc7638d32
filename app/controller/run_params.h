// The program's run parameters: an ordered text-to-text map kept for the
// whole process and backed by "RunPara.cfg" in the writable program folder.
//
// File format: one entry per line, "key" + "|" + "value" + "\n", in map order
// (plain byte comparison, case-sensitive), no header. Reading also accepts
// "\r\n" line ends: the carriage return is not part of the value.
//
// The map is used by the UI thread and by the thread that delivers the sender
// library's status codes, so every operation takes the map's lock. Saving
// writes a temporary file and renames it over the old one, so a crash while
// saving leaves either the old file or the new one, never a partial file.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Keys for the receiver that last started casting successfully.
inline constexpr std::string_view kRunParamReceiverIp = "selcastdevice.IP";
inline constexpr std::string_view kRunParamRaopPort = "selcastdevice.RaoPort";
inline constexpr std::string_view kRunParamAirPlayPort = "selcastdevice.AirPlayPort";

inline constexpr std::string_view kRunParamsFileName = "RunPara.cfg";

class RunParams {
 public:
  using Map = std::map<std::string, std::string, std::less<>>;

  // The file path is fixed here, at process start; the map starts empty.
  explicit RunParams(std::filesystem::path file);

  // File to map: entries are inserted or replace existing values; lines that
  // are not exactly "key|value" are skipped. False when the file cannot be read.
  bool LoadRunParams();
  // Map to file. An empty map writes nothing (an old file stays). False when
  // the file could not be written.
  bool SaveRunParams() const;

  // Insert or overwrite. Keys and values that could not be read back as one
  // "key|value" line (holding "|", "\r" or "\n", or an empty key) are refused.
  bool SetRunParamText(std::string_view key, std::string_view text);
  bool SetRunParamInt(std::string_view key, int value);  // stored as "%d"

  std::optional<std::string> GetRunParamText(std::string_view key) const;
  // The value's leading decimal number (0 when it has none); nullopt when the
  // key is missing.
  std::optional<int> GetRunParamInt(std::string_view key) const;

  Map Snapshot() const;
  void Clear();  // the release at process exit
  const std::filesystem::path& file() const { return file_; }

  // The text form, for tests of the file format.
  static Map ParseRunParams(std::string_view text);
  static std::string FormatRunParams(const Map& entries);

 private:
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  Map entries_;
};

// Plain decimal conversion as the C runtime's atoi does it (leading blanks,
// a sign, digits), saturating instead of overflowing.
int LeadingDecimalValue(std::string_view text);

}  // namespace vantrel
