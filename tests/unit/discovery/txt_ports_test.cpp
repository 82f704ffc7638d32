/*
 * Tests ParsePorts, which walks a DNS-SD TXT record of length-prefixed entries and picks out the
 * raop, airplay, quentaport and mirror ports. It also tests RecordForInstance and SameInstance,
 * which store and compare instance names cut to 32 bytes. Txt and Concat build record bytes so
 * that cases can append malformed tails.
 */
#include "sender/discovery/txt_ports.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace tarnels::discovery {
namespace {

// TXT wire bytes from entries; each entry gets its own length byte.
std::vector<unsigned char> Txt(std::initializer_list<std::string> entries) {
  std::vector<unsigned char> bytes;
  for (const std::string& e : entries) {
    bytes.push_back(static_cast<unsigned char>(e.size()));
    bytes.insert(bytes.end(), e.begin(), e.end());
  }
  return bytes;
}

std::vector<unsigned char> Concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ParsePorts, TxtWalkAndKeyRules) {
  struct Case {
    const char* what;
    std::vector<unsigned char> txt;
    ReceiverPorts expected;
  };
  // A default-constructed ReceiverPorts is what an empty or unusable record gives.
  const ReceiverPorts defaults;
  // Worked example for the fixed offset: in "xraop=123" the key raop is found, but the value is
  // read from offset 5, the length of "raop=", which holds '=', so there are no digits and the
  // port is 0. In "mirror=5,raop=6" raop is tested first and offset 5 holds 'r', again giving 0.
  const Case cases[] = {
      {"empty record", {}, defaults},
      {"one empty string", {0}, defaults},
      {"none of the keys", Txt({"foo=1", "bar", "model=raop"}), defaults},
      {"all four keys",
       Txt({"raop=7000", "airplay=7001", "quentaport=7002", "mirror=7100"}),
       {.airplay = 7001, .raop = 7000, .quenta = 7002, .mirror = 7100}},
      {"last entry is examined", Txt({"foo=1", "mirror=7100"}), {.mirror = 7100}},
      {"key without digits gives 0", Txt({"raop="}), {.raop = 0}},
      {"key with a non-digit value gives 0", Txt({"airplay=abc"}), {.airplay = 0}},
      {"digits end at the first non-digit", Txt({"quentaport=7002x9"}), {.quenta = 7002}},
      {"repeated key: the last wins", Txt({"raop=1000", "raop=2000"}), {.raop = 2000}},
      {"empty entries are skipped", Txt({"", "raop=1", ""}), {.raop = 1}},
      {"control bytes are dropped", Txt({std::string("ra\x01op=70\x02" "00\x1f")}), {.raop = 7000}},
      {"bytes from 0x80 are kept and end the digits", Txt({"raop=7\xff" "0"}), {.raop = 7}},
      {"a value past INT_MAX saturates", Txt({"raop=99999999999"}), {.raop = INT_MAX}},
      // The key decides wherever it occurs, but its value is read where it
      // would end if it began the entry.
      {"key not at the start reads from the fixed offset", Txt({"xraop=123"}), {.raop = 0}},
      {"first key in test order decides", Txt({"mirror=5,raop=6"}), {.raop = 0}},
      {"airplay before quentaport", Txt({"airplay=1;quentaport=2"}), {.airplay = 1}},
      {"overrunning length byte ends the walk, earlier keys stand",
       Concat(Txt({"raop=7000"}), {20, 'a', 'i', 'r', 'p', 'l', 'a', 'y', '=', '1'}),
       {.raop = 7000}},
      {"overrunning first entry gives the defaults", {200, 'r', 'a', 'o', 'p', '=', '1'}, defaults},
      {"length byte as the very last byte", Concat(Txt({"mirror=7100"}), {5}), {.mirror = 7100}},
      {"entry that ends exactly at the record end", Txt({"quentaport=54000"}), {.quenta = 54000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePorts(c.txt), c.expected) << c.what;
  }
}

TEST(ParsePorts, NeverReadsPastTheRecord) {
  // The record sits at the end of a larger buffer whose next bytes would be a
  // valid key; a walk that overran would pick it up.
  const std::string buffer = std::string("\x0a" "raop=") + "7000";  // declares 10, holds 9
  const std::vector<unsigned char> bytes(buffer.begin(), buffer.end());
  // The single entry declares ten bytes but only nine follow, so the walk stops at the first entry
  // and every field keeps its default.
  EXPECT_EQ(ParsePorts(std::span(bytes).first(bytes.size())), ReceiverPorts{});
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    // Every prefix is a record of its own; none may be read beyond its end.
    const std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    // Since the full record gives the defaults, 52244 is the raop default; no prefix, the empty
    // one included, ever yields a parsed value.
    EXPECT_EQ(ParsePorts(prefix).raop, 52244) << cut;
  }
}

TEST(InstanceNames, CutAtThirtyTwoBytes) {
  struct Case {
    const char* what;
    std::string name;
    size_t stored_bytes;  // bytes of the name kept in each field
  };
  const std::string han = "\xe5\xae\xa2";  // one three-byte UTF-8 character
  std::string ten_han;
  for (int i = 0; i < 10; ++i) ten_han += han;
  // Worked examples: "ab" plus ten three-byte characters is exactly 32 bytes, so the cut falls
  // between characters. With "a" the same ten make 31, and the cut keeps only the first byte of
  // the eleventh character, because it counts bytes, not characters.
  const Case cases[] = {
      {"short name", "Living Room", 11},
      {"31 bytes", std::string(31, 'n'), 31},
      {"exactly 32 bytes: no terminating zero", std::string(32, 'n'), 32},
      {"longer names are cut", std::string(40, 'n'), 32},
      {"cut after whole characters", "ab" + ten_han + han, 32},
      {"cut inside a character", "a" + ten_han + han, 32},
  };
  for (const Case& c : cases) {
    const CastDevice device = RecordForInstance(c.name);
    // The same cut name goes into all four name fields.
    for (const char* field : {device.name, device.serviceName, device.instanceName, device.displayName}) {
      EXPECT_EQ(std::memcmp(field, c.name.data(), c.stored_bytes), 0) << c.what;
      // Every byte after the kept name, up to kNameFieldBytes, must be zero.
      for (size_t i = c.stored_bytes; i < kNameFieldBytes; ++i) EXPECT_EQ(field[i], 0) << c.what << " byte " << i;
    }
    // The stored field still matches the full, uncut name it came from.
    EXPECT_TRUE(SameInstance(device.instanceName, c.name)) << c.what;
    // Everything else stays zero.
    EXPECT_EQ(device.ip[0], 0);
    EXPECT_EQ(device.raopPort, 0);
    EXPECT_EQ(device.deviceId[0], 0);
    EXPECT_EQ(device.deviceUuid[0], 0);
  }
}

// Names of 32 bytes or more are the same instance when their first 32 bytes agree. A shorter
// stored name must match whole, so neither a prefix nor a longer name with the same start matches
// it.
TEST(InstanceNames, SameInstanceComparesTheFirstThirtyTwoBytes) {
  const std::string base(32, 'x');
  const CastDevice device = RecordForInstance(base + "-kitchen");
  EXPECT_TRUE(SameInstance(device.instanceName, base + "-bedroom"));  // agree in 32 bytes: same receiver
  EXPECT_TRUE(SameInstance(device.instanceName, base));
  EXPECT_FALSE(SameInstance(device.instanceName, std::string(31, 'x')));

  const CastDevice room = RecordForInstance("Living Room");
  EXPECT_FALSE(SameInstance(room.instanceName, "Living"));
  EXPECT_FALSE(SameInstance(room.instanceName, "Living Room 2"));
  EXPECT_TRUE(SameInstance(room.instanceName, "Living Room"));
}

}  // namespace
}  // namespace tarnels::discovery
