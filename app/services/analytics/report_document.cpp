/*
 * Formats usage events as pipe-separated report lines and turns such lines into the JSON document
 * for the collector. The line builders clean the id and parameter so each line keeps its five
 * fields. BuildReportDocument splits the text, drops lines that do not parse, and writes the head
 * info and the items in insertion order.
 */
#include "app/services/analytics/report_document.h"

#include <nlohmann/json.hpp>

#include "app/services/system/text_utils.h"

namespace vantrel::services {
namespace {

// Replacing instead of removing keeps the field's length: "a|b" becomes "a b".
std::string FieldText(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    if (c == '|' || c == '\n' || c == '\r') c = ' ';
  }
  return field;
}

bool ParseDuration(const std::string& text, int64_t& value) {
  // Eighteen characters at most keep the magnitude below 10^18, inside int64_t, so the loop cannot
  // overflow; "-" alone and "+5" fail.
  if (text.empty() || text.size() > 18) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

}  // namespace

std::string LocalTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  // The result is 19 characters for a four-digit year, within the buffer; strftime's returned
  // length is used, so no terminator is copied.
  const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::string StartEventLine(std::string_view id, std::string_view param, std::string_view time_text) {
  return "event|start_" + FieldText(id) + "|" + FieldText(param) + "|" + std::string(time_text) + "|0\n";
}

std::string EndEventLine(std::string_view id, std::string_view time_text, int64_t duration_s) {
  return "event|end_" + FieldText(id) + "||" + std::string(time_text) + "|" + std::to_string(duration_s) + "\n";
}

std::string BuildReportDocument(const UsageHeadInfo& head, std::string_view report_lines) {
  using Json = nlohmann::ordered_json;
  Json headinfo = Json::object();
  headinfo["app_id"] = head.app_id;
  headinfo["uid"] = head.uid;
  headinfo["session"] = head.session;
  headinfo["os"] = head.os;
  headinfo["app_name"] = head.app_name;
  headinfo["app_package"] = head.app_package;
  headinfo["app_ver"] = head.app_ver;
  headinfo["sdk_channel"] = head.sdk_channel;
  headinfo["model"] = head.model;
  headinfo["language"] = head.language;
  headinfo["network"] = head.network;

  Json items = Json::array();
  for (const std::string& line : SplitText(report_lines, "\n")) {
    const std::vector<std::string> fields = SplitText(line, "|");
    if (fields.size() < 5) continue;
    int64_t duration = 0;
    // Example: "event|start_a|p|T|0" gives type "event", event_id "start_a", param "p", time "T",
    // duration 0.
    if (!ParseDuration(fields[4], duration)) continue;
    Json item = Json::object();
    item["type"] = fields[0];
    item["event_id"] = fields[1];
    item["param"] = fields[2];
    item["time"] = fields[3];
    item["duration"] = duration;
    items.push_back(std::move(item));
  }
  Json document = Json::object();
  document["headinfo"] = std::move(headinfo);
  document["items"] = std::move(items);
  // Bytes that are not UTF-8 become U+FFFD instead of failing the whole document.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vantrel::services
