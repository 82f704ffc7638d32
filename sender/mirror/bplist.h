// Writer of binary property lists ("bplist00"), the form in which the
// mirroring handshake describes its stream to the receiver.
//
// A tree is made of boost::any values holding one of the kinds listed at
// encodeBinaryPlist. Every value and every dictionary key becomes one object
// of its own (nothing is shared), numbered in pre-order.
#pragma once

#include <boost/any.hpp>
#include <cstdint>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Plist {

// A date as seconds since 1970-01-01 00:00:00 UTC; a default date is now.
struct PlistDate {
  PlistDate() : seconds_since_1970(static_cast<int64_t>(std::time(nullptr))) {}
  explicit PlistDate(int64_t seconds) : seconds_since_1970(seconds) {}
  int64_t seconds_since_1970;
};

using Value = boost::any;
using Array = std::vector<boost::any>;
using Dictionary = std::map<std::string, boost::any>;  // ordered by unsigned byte comparison
using Data = std::vector<char>;

// Raised for a tree that cannot be written; what() names the reason.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The complete property-list file for the tree under root. Kinds written:
// int32_t, int64_t, long, short (integer); double, float (real); PlistDate
// (date); std::string (string, bytes as they are); Data or std::vector<uint8_t>
// (data, must not be empty); Array; Dictionary; bool.
// Throws Plist::Error for any other kind or an empty data vector.
std::vector<uint8_t> encodeBinaryPlist(const Value& root);

}  // namespace Plist
