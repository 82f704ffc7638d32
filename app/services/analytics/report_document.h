// The report file's lines and the JSON document uploaded to the collector.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vantrel::services {

inline constexpr const char* kReportFileName = "ReportTmp.rem";

// The "headinfo" object, in the order it is sent.
struct UsageHeadInfo {
  std::string app_id = "5001";
  std::string uid;      // Md5Hex of the MAC address text (of "" when there is none)
  std::string session;  // Md5Hex of the start-up local time text
  std::string os;
  std::string app_name = "zilocast";
  std::string app_package = "com.zilo.cast.main";
  std::string app_ver;
  std::string sdk_channel = "zilo";
  std::string model;  // CPU vendor
  std::string language;
  std::string network = "Unknown";
};

// Local time as "%Y-%m-%d %H:%M:%S".
std::string LocalTimeText(std::time_t when);

// Report file lines (UTF-8; the file holds them in the ANSI code page):
// "event|start_<id>|<param>|<time>|0\n" and "event|end_<id>||<time>|<seconds>\n".
// A "|", CR or LF inside the id or the parameter would break the line's
// fields; each becomes a space.
std::string StartEventLine(std::string_view id, std::string_view param, std::string_view time_text);
std::string EndEventLine(std::string_view id, std::string_view time_text, int64_t duration_s);

// {"headinfo":{...eleven string pairs...},"items":[{"type":..,"event_id":..,
// "param":..,"time":..,"duration":<number>},...]} without white space. Lines
// with fewer than five fields, or whose duration is not a whole number, give
// no item; fields after the fifth are ignored. Values are JSON-escaped.
std::string BuildReportDocument(const UsageHeadInfo& head, std::string_view report_lines);

}  // namespace vantrel::services
