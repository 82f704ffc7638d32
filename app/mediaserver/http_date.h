// Dates of the "If-Modified-Since" header.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mediaserver {

// Parses the three HTTP/1.0 date forms, told apart by the character at index 3:
//   a blank   asctime   "Sun Nov  6 08:49:37 1994"
//   a comma   RFC 1123  "Sun, 06 Nov 1994 08:49:37 GMT"
//   else      RFC 850   "Sunday, 06-Nov-94 08:49:37 GMT" (two-digit year: below 51 -> 20xx)
// Returns the date as seconds since 1970-01-01 00:00:00 of the same calendar
// (the zone is ignored on both sides of the comparison), or nothing when the
// value matches no form, a field is not a number, the year is below 1900 or a
// field is out of range.
std::optional<std::int64_t> ParseHttpDate(std::string_view value);

// Seconds since 1970-01-01 for a calendar date and time (proleptic Gregorian).
std::int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace mediaserver
