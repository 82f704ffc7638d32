// Dotted version numbers of at most four parts, e.g. 3.2.0.1.
#pragma once

#include <string_view>

namespace vantrel::services {

inline constexpr int kVersionAMalformed = -21;
inline constexpr int kVersionBMalformed = -22;

// 1 when a is newer than b, -1 when older, 0 when equal; kVersionAMalformed or
// kVersionBMalformed when a text has no part or more than four (a is examined
// first). Parts are split on "." with empty parts skipped and read like atoi
// (leading blanks skipped, trailing non-digits ignored); missing parts are 0,
// so 3.2 equals 3.2.0.0 and 3.10 is newer than 3.9.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace vantrel::services
