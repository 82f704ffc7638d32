/*
 * Parses the three HTTP date forms into seconds since 1970-01-01 UTC. ParseHttpDate picks the form
 * from the fourth character, reads each field at its fixed offset, rejects a missing or
 * out-of-range field, and hands the rest to CalendarSeconds.
 */
#include "app/mediaserver/http_date.h"

#include <array>

namespace mediaserver {
namespace {

// Reads the decimal number in value[first, first + count) after leading blanks.
std::optional<int> NumberAt(std::string_view value, std::size_t first, std::size_t count) {
  // The field must lie wholly inside value; leading blanks are dropped so the space-padded day "
  // 6" reads as 6, and any other non-digit rejects the field.
  if (first > value.size() || value.size() - first < count) return std::nullopt;
  std::string_view field = value.substr(first, count);
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  int number = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Position 1-12 of the three-letter English month abbreviation at value[first].
std::optional<int> MonthAt(std::string_view value, std::size_t first) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (first > value.size() || value.size() - first < 3) return std::nullopt;
  const std::string_view name = value.substr(first, 3);
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

struct Fields {
  std::optional<int> year, month, day, hour, minute, second;
};

}  // namespace

std::int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
  // Days from civil (H. Hinnant's algorithm).
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01: y = 1969, era = 4, year_of_era = 369, day_of_year = 306, day_of_era = 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  const std::int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

std::optional<std::int64_t> ParseHttpDate(std::string_view value) {
  if (value.size() < 4) return std::nullopt;
  Fields f;
  // The asctime form, e.g. "Sun Nov  6 08:49:37 1994".
  if (value[3] == ' ') {
    f.day = NumberAt(value, 8, 2);
    f.month = MonthAt(value, 4);
    f.hour = NumberAt(value, 11, 2);
    f.minute = NumberAt(value, 14, 2);
    f.second = NumberAt(value, 17, 2);
    f.year = NumberAt(value, 20, 4);
  } else if (value[3] == ',') {
    f.day = NumberAt(value, 5, 2);
    f.month = MonthAt(value, 8);
    f.year = NumberAt(value, 12, 4);
    f.hour = NumberAt(value, 17, 2);
    f.minute = NumberAt(value, 20, 2);
    f.second = NumberAt(value, 23, 2);
  } else {
    // The RFC 850 form, e.g. "Sunday, 06-Nov-94 08:49:37 GMT", whose offsets count from its ", ".
    const std::size_t k = value.find(", ");
    if (k == std::string_view::npos) return std::nullopt;
    f.day = NumberAt(value, k + 2, 2);
    f.month = MonthAt(value, k + 5);
    f.year = NumberAt(value, k + 9, 2);
    // Years below 51 fall in the 2000s, the rest in the 1900s: 94 gives 1994, 07 gives 2007.
    if (f.year) *f.year += *f.year < 51 ? 2000 : 1900;
    f.hour = NumberAt(value, k + 12, 2);
    f.minute = NumberAt(value, k + 15, 2);
    f.second = NumberAt(value, k + 18, 2);
  }
  if (!f.year || !f.month || !f.day || !f.hour || !f.minute || !f.second) return std::nullopt;
  // Month needs no check here, as MonthAt only yields 1 to 12.
  if (*f.year < 1900 || *f.day < 1 || *f.day > 31 || *f.hour > 23 || *f.minute > 59 || *f.second > 59) {
    return std::nullopt;
  }
  return CalendarSeconds(*f.year, *f.month, *f.day, *f.hour, *f.minute, *f.second);
}

}  // namespace mediaserver
