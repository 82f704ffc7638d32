/*
 * Checks the binary property list encoder byte by byte against the bplist00 layout. That layout is
 * an 8-byte magic, the objects, an offset table and a 32-byte trailer. ObjectsHex uses the
 * trailer's last field to cut out just the object bytes, so most cases compare only those. The
 * cases cover scalar encodings, container ordering, reference and offset widths and errors that
 * abort the write. A final test has Python's plistlib read the output back; it also pins the exact
 * 262-byte stream setup body.
 */
#include "sender/mirror/bplist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sender/mirror/mirror_session.h"

namespace {

using Plist::Array;
using Plist::Dictionary;
using Plist::encodeBinaryPlist;
using Bytes = std::vector<uint8_t>;

// Each byte becomes two uppercase hex digits; part holds two digits plus the terminating NUL.
std::string Hex(const Bytes& bytes) {
  std::string out;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02X", b);
    out += part;
  }
  return out;
}

// Bytes of the objects: between the magic and the offset table.
std::string ObjectsHex(const Bytes& file) {
  // The last 8 trailer bytes are the big-endian start of the offset table. The objects run from
  // byte 8, after the magic, up to it. For the empty dictionary the table starts at 9, so only
  // "D0" is returned. The file must be at least 8 bytes long.
  size_t table = 0;
  for (size_t i = file.size() - 8; i < file.size(); ++i) table = (table << 8) | file[i];
  return Hex(Bytes(file.begin() + 8, file.begin() + static_cast<std::ptrdiff_t>(table)));
}

// The whole body is compared, so any change in key order, integer width or reference size fails
// this test.
TEST(Bplist, StreamSetupBodyIsTheKnown262Bytes) {
  const std::string expected =
      "62706C6973743030D601020304050607081112131B5864657669636549645766"
      "7073496E666F596C6174656E63794D735973657373696F6E49445D74696D6573"
      "74616D70496E666F5776657273696F6E583132333435363738A8090A0B0C0D0E"
      "0F105453756253544234456E54456E4470544964456E54496444705445514470"
      "54517565465453656E7410101200BC614EA71415161718191A55537562537555"
      "426550785455416650785455426566456E55456D456E6355517565467255536E"
      "644672563135302E333308151E26303A48505962676C71767B80858A8C91999F"
      "A5ABB1B7BDC30000000000000101000000000000001C00000000000000000000"
      "0000000000CA";
  const Bytes body = tarnels::mirror::StreamSetupBody("12345678");
  EXPECT_EQ(body.size(), 262u);
  EXPECT_EQ(Hex(body), expected);
}

// The trailer holds six zero bytes, then offset size 1, reference size 1, one object, top object 0
// and the table start 9. That gives 8 + 1 + 1 + 32 = 42 bytes.
TEST(Bplist, EmptyDictionaryIsTheSmallestFile) {
  const Bytes file = encodeBinaryPlist(Dictionary{});
  EXPECT_EQ(Hex(file),
            "62706C6973743030"  // bplist00
            "D0"                // empty dictionary
            "08"                // offset table
            "000000000000" "01" "01" "0000000000000001" "0000000000000000" "0000000000000009");
  EXPECT_EQ(file.size(), 42u);
}

// A single root value and the bytes of its one object.
struct ScalarCase {
  const char* name;
  // The value may be any kind the encoder accepts: bool, int32, int64, short, double, float, date,
  // string or data.
  Plist::Value value;
  const char* object_hex;
};

TEST(Bplist, ScalarEncodings) {
  // The low nibble of the marker is a length: numbers take 2^n bytes and strings or data take the
  // count itself. For example, 255 needs one byte (10 FF) and 256 needs two (11 0100). Negative
  // ints and shorts are written as 8 bytes. 0.0 takes a 4-byte real while 1.5 takes 8, and a float
  // is widened. A date is the double of seconds after 2001-01-01, so one second later gives 1.0.
  // Counts of 15 or more put F in the nibble and follow it with an int, as in 5F 10 0F.
  const std::vector<ScalarCase> cases = {
      {"true", true, "09"},
      {"false", false, "08"},
      {"int 16", int32_t{16}, "1010"},
      {"int 255", int32_t{255}, "10FF"},
      {"int 256", int32_t{256}, "110100"},
      {"int 12345678", int32_t{12345678}, "1200BC614E"},
      {"int64 2^32", int64_t{4294967296}, "130000000100000000"},
      {"int -1", int32_t{-1}, "13FFFFFFFFFFFFFFFF"},
      {"short -2", short{-2}, "13FFFFFFFFFFFFFFFE"},
      {"real 0.0", 0.0, "2200000000"},
      {"real 1.5", 1.5, "233FF8000000000000"},
      {"float 0.5 widened", 0.5f, "233FE0000000000000"},
      {"date 2001-01-01", Plist::PlistDate(978307200), "330000000000000000"},
      {"date 2001-01-01 +1s", Plist::PlistDate(978307201), "333FF0000000000000"},
      {"empty string", std::string(), "50"},
      {"14-byte string", std::string(14, 'a'), "5E6161616161616161616161616161"},
      {"15-byte string", std::string(15, 'a'), "5F100F616161616161616161616161616161"},
      {"bytes above 127 kept", std::string("\xC3\xA9"), "52C3A9"},
      {"data", Plist::Data{1, 2, 3}, "43010203"},
      {"15 bytes of data", Plist::Data(15, 7), "4F100F070707070707070707070707070707"},
  };
  for (const ScalarCase& c : cases) {
    // Each value is the root on its own, so its file holds exactly one object.
    const Bytes file = encodeBinaryPlist(c.value);
    EXPECT_EQ(ObjectsHex(file), c.object_hex) << c.name;
  }
}

// "deviceId" precedes "version" although it was inserted second. The dictionary lists all key
// references (01, 02) before all value references (03, 04).
TEST(Bplist, DictionaryKeysAreSortedAndValuesFollowKeys) {
  Dictionary dictionary;
  dictionary["version"] = std::string("1");
  dictionary["deviceId"] = std::string("2");
  // root, key "deviceId", key "version", value "2", value "1"
  EXPECT_EQ(ObjectsHex(encodeBinaryPlist(dictionary)),
            "D2" "01" "02" "03" "04"
            "586465766963654964" "5776657273696F6E" "5132" "5131");
}

// No deduplication is done: two equal strings become two objects, 1 and 2.
TEST(Bplist, EqualValuesAreWrittenTwice) {
  const Array array = {std::string("x"), std::string("x")};
  EXPECT_EQ(ObjectsHex(encodeBinaryPlist(array)), "A2" "01" "02" "5178" "5178");
}

// The array is object 3, but b's value false is object 8, because the array's whole subtree is
// numbered before the next value.
TEST(Bplist, NestedContainersArePreOrder) {
  Dictionary inner;
  inner["k"] = int32_t{1};
  Dictionary root;
  root["a"] = Array{inner, true};
  root["b"] = false;
  // 0 root, 1 "a", 2 "b", 3 array, 4 inner, 5 "k", 6 1, 7 true, 8 false
  EXPECT_EQ(ObjectsHex(encodeBinaryPlist(root)),
            "D2" "01" "02" "03" "08" "5161" "5162" "A2" "04" "07" "D1" "05" "06" "516B" "1001" "09" "08");
}

// The 255 trues plus the root array make 256 objects with indexes 0..255, which fit one byte; 257
// objects need two. In the 32-byte trailer, the offset size is at size-26 and the reference size
// at size-25.
TEST(Bplist, ReferencesGrowToTwoBytesPast256Objects) {
  const Array small(255, true);  // 256 objects
  Bytes file = encodeBinaryPlist(small);
  EXPECT_EQ(file[file.size() - 25], 1) << "reference size";
  const Array large(256, true);  // 257 objects
  file = encodeBinaryPlist(large);
  EXPECT_EQ(file[file.size() - 25], 2) << "reference size";
  // A count of 256 does not fit the nibble, so AF is followed by the int 11 0100, then the first
  // two-byte reference 0001. The trues start at byte 8 + 4 + 512 = 524, past 255, so offsets also
  // take two bytes.
  EXPECT_EQ(Hex(Bytes(file.begin() + 8, file.begin() + 15)), "AF110100" "0001" "00");
  EXPECT_EQ(file[file.size() - 26], 2) << "offset size";
}

// An unsupported kind and an empty data value each throw Plist::Error, and the whole encode yields
// no file, even when earlier elements were fine.
TEST(Bplist, UnsupportedKindsFailTheWholeWrite) {
  try {
    encodeBinaryPlist(Dictionary{{"a", 1u}});
    FAIL() << "no exception";
  } catch (const Plist::Error& error) {
    EXPECT_EQ(std::string(error.what()), std::string("Plist Error: Can't serialize type ") + typeid(unsigned).name());
  }
  try {
    encodeBinaryPlist(Array{std::string("ok"), Plist::Data{}});
    FAIL() << "no exception";
  } catch (const Plist::Error& error) {
    EXPECT_STREQ(error.what(), "Plist::vecData trying to get pointer to empty std::vector");
  }
}

// Python's plistlib reads what we write and gives back the same tree.
TEST(Bplist, PythonPlistlibReadsOurFiles) {
  // The test is skipped when python3 or its plistlib module cannot be imported, since system then
  // returns nonzero.
  if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  Dictionary nested;
  nested["k"] = std::string("v");
  Dictionary mixed;
  mixed["true"] = true;
  mixed["false"] = false;
  mixed["small"] = int32_t{16};
  mixed["minus"] = int32_t{-1};
  mixed["big"] = int64_t{5000000000};
  mixed["real"] = 1.5;
  mixed["zero"] = 0.0;
  mixed["text"] = std::string("hello");
  mixed["long text"] = std::string("fifteen bytes!!");
  mixed["data"] = Plist::Data{1, 2, 3};
  mixed["long data"] = Plist::Data(20, 9);
  mixed["array"] = Array{std::string("x"), std::string("x"), int32_t{300}};
  mixed["nested"] = nested;
  // 1000000000 Unix seconds must read back as 2001-09-09T01:46:40, the naive isoformat that
  // plistlib returns.
  mixed["date"] = Plist::PlistDate(1000000000);
  Array many;
  // 301 objects force two-byte references, and values up to 299000 need four-byte ints.
  for (int i = 0; i < 300; ++i) many.emplace_back(int32_t{i * 1000});

  struct Tree {
    Plist::Value root;
    std::string expected;
  };
  std::string many_json = "[";
  for (int i = 0; i < 300; ++i) many_json += (i ? ", " : "") + std::to_string(i * 1000);
  many_json += "]";
  // The expected strings follow json.dumps with sort_keys and its default ", " and ": "
  // separators, so key order and spacing must match exactly.
  const std::vector<Tree> trees = {
      {mixed,
       "{\"array\": [\"x\", \"x\", 300], \"big\": 5000000000, \"data\": \"hex:010203\", "
       "\"date\": \"2001-09-09T01:46:40\", \"false\": false, \"long data\": \"hex:0909090909090909090909090909090909090909\", "
       "\"long text\": \"fifteen bytes!!\", \"minus\": -1, \"nested\": {\"k\": \"v\"}, \"real\": 1.5, "
           "\"small\": 16, \"text\": \"hello\", \"true\": true, \"zero\": 0.0}"},
      {many, many_json},
      {tarnels::mirror::StreamParameters("12345678"),
       "{\"deviceId\": \"12345678\", \"fpsInfo\": [\"SubS\", \"B4En\", \"EnDp\", \"IdEn\", \"IdDp\", \"EQDp\", "
       "\"QueF\", \"Sent\"], \"latencyMs\": 16, \"sessionID\": 12345678, \"timestampInfo\": [\"SubSu\", \"BePxT\", "
       "\"AfPxT\", \"BefEn\", \"EmEnc\", \"QueFr\", \"SndFr\"], \"version\": \"150.33\"}"},
  };

  // The process id in the folder name keeps concurrent test runs apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bplist_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "read.py";
  // JSON cannot hold bytes or datetimes, so conv turns them into "hex:"-prefixed uppercase hex and
  // isoformat text; any other kind raises TypeError.
  std::ofstream(script) << "import json, plistlib, sys, datetime\n"
                           "def conv(o):\n"
                           "    if isinstance(o, bytes): return 'hex:' + o.hex().upper()\n"
                           "    if isinstance(o, datetime.datetime): return o.isoformat()\n"
                           "    raise TypeError(o)\n"
                           "with open(sys.argv[1], 'rb') as f:\n"
                           "    print(json.dumps(plistlib.load(f), sort_keys=True, default=conv))\n";
  for (size_t i = 0; i < trees.size(); ++i) {
    const std::filesystem::path file = dir / ("tree" + std::to_string(i) + ".plist");
    const Bytes bytes = encodeBinaryPlist(trees[i].root);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const std::string command = "python3 " + script.string() + " " + file.string() + " 2>&1";
    // The pclose deleter closes the pipe on every exit, including an early ASSERT return; "2>&1"
    // puts a Python traceback into the compared output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> chunk;
    while (fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) output += chunk.data();
    // The newline added by print is removed before the comparison.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    EXPECT_EQ(output, trees[i].expected) << "tree " << i;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
