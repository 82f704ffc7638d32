// Reader of binary property lists ("bplist00") for the receiver: turns the
// stream set-up body into JSON. The file is read by libplist, a reader that
// owes nothing to the sender's writer, so the receiver checks that writer
// independently; a malformed file gives an error text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <variant>

namespace receiver::mirror {

// Strings as JSON strings (bytes above 127 as \u00XX), data as {"data": hex},
// dates as {"date": seconds since 2001}, reals as numbers.
struct BplistResult {
  bool ok = false;
  nlohmann::json value;
  std::string error;  // set when !ok
};

BplistResult ReadBinaryPlist(std::span<const uint8_t> file);

}  // namespace receiver::mirror
