/*
 * Tests ParseHttpDate on the three date forms HTTP accepts, and CalendarSeconds, which turns a
 * calendar date and time into 64-bit seconds since the Unix epoch.
 */
#include "app/mediaserver/http_date.h"

#include <gtest/gtest.h>

#include <string>

namespace mediaserver {
namespace {

// One instant is written in all three forms, including the space-padded day of the third, and each
// must parse to the same value.
TEST(ParseHttpDate, ThreeFormsGiveTheSameTime) {
  const std::int64_t expected = 784111777;  // 1994-11-06 08:49:37
  EXPECT_EQ(CalendarSeconds(1994, 11, 6, 8, 49, 37), expected);
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
  EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), expected);
}

TEST(ParseHttpDate, Table) {
  struct Case {
    std::string value;
    std::optional<std::int64_t> seconds;
  };
  // Two-digit years below 51 read as 20xx, and 51 or above as 19xx. 2147483648 is one past the
  // largest signed 32-bit value, so results must carry 64 bits. Empty or cut-short text, unknown
  // or lower-case month names, day 0 or 32, hour 24, minute or second 60 and years below 1900 all
  // give nullopt.
  const Case cases[] = {
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Mon, 29 Feb 2016 23:59:59 GMT", CalendarSeconds(2016, 2, 29, 23, 59, 59)},
      {"Friday, 01-Jan-50 00:00:00 GMT", CalendarSeconds(2050, 1, 1, 0, 0, 0)},  // below 51: 20xx
      {"Sunday, 01-Jan-51 00:00:00 GMT", CalendarSeconds(1951, 1, 1, 0, 0, 0)},
      {"Wed Dec 31 23:59:59 2036", CalendarSeconds(2036, 12, 31, 23, 59, 59)},
      {"Tue, 19 Jan 2038 03:14:08 GMT", 2147483648LL},  // past 32-bit time
      {"", std::nullopt},
      {"Sun", std::nullopt},
      {"garbage value", std::nullopt},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},  // unknown month
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},  // month names are case-sensitive
      {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
      {"Sun, 06 Nov 1899 08:49:37 GMT", std::nullopt},  // year below 1900
      {"Sun, 06 Nov 19x4 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:4", std::nullopt},           // cut short
      {"Sun Nov  6 08:49:37 19", std::nullopt},
      {"Sunday, 06-Nov-94", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHttpDate(c.value), c.seconds) << c.value;
}

}  // namespace
}  // namespace mediaserver
