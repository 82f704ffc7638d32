/*
 * Compares dotted versions slot by slot. SplitVersion turns a text into at most four numbers,
 * leaving absent slots 0, and PartValue reads each part. CompareVersions then walks the slots from
 * the most significant.
 */
#include "app/services/update/version_compare.h"

#include <array>
#include <optional>

namespace vantrel::services {
namespace {

constexpr size_t kMaxParts = 4;
using VersionParts = std::array<long long, kMaxParts>;

// atoi on one part: leading blanks, an optional sign, digits; saturates instead of overflowing.
long long PartValue(std::string_view part) {
  size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  long long value = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    // Once the value reaches 10^12, further digits are dropped: sixteen nines read as thirteen
    // nines, with no overflow.
    if (value < 1'000'000'000'000LL) value = value * 10 + (part[i] - '0');
  }
  return negative ? -value : value;
}

std::optional<VersionParts> SplitVersion(std::string_view text) {
  VersionParts parts{};
  size_t count = 0;
  size_t start = 0;
  // Running until start passes the end takes the last part. Empty parts from ".." or a trailing
  // dot are skipped, so "1..2." gives 1 and 2.
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    if (dot > start) {
      // A fifth non-empty part makes the whole text malformed.
      if (count == kMaxParts) return std::nullopt;
      parts[count++] = PartValue(text.substr(start, dot - start));
    }
    start = dot + 1;
  }
  if (count == 0) return std::nullopt;
  return parts;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const std::optional<VersionParts> left = SplitVersion(a);
  if (!left) return kVersionAMalformed;
  const std::optional<VersionParts> right = SplitVersion(b);
  if (!right) return kVersionBMalformed;
  for (size_t i = 0; i < kMaxParts; ++i) {
    if ((*left)[i] != (*right)[i]) return (*left)[i] > (*right)[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace vantrel::services
