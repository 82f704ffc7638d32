/*
 * Exercises RunParams, a key-to-text map kept in a file with one key|value line per entry. The
 * tests cover parsing, loading that merges file entries over the map, and saving that replaces the
 * whole file. They also cover refusal of texts that would corrupt the line format, integer reading
 * through LeadingDecimalValue, and use from two threads at once. Each test works on a file in its
 * own temporary folder, and the file exists only once the test writes it.
 */
#include "app/controller/run_params.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "tests/integration/app/temp_folder.h"

namespace vantrel {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;
using Map = RunParams::Map;

// File() only names the path; WriteFileBytes or SaveRunParams creates it.
class RunParamsTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return temp_.path() / "RunPara.cfg"; }
  TempFolder temp_;
};

TEST_F(RunParamsTest, ParseLines) {
  struct Case {
    const char* name;
    std::string text;
    Map entries;
  };
  // A line counts only with exactly one '|', so junk and a|b|c are dropped, while a lone | yields
  // an empty key and value. A trailing CR is cut from the line end only, so a CR inside a value
  // stays. A repeated key keeps its last value.
  const Case cases[] = {
      {"lf", "selcastdevice.IP|10.0.0.5\nselcastdevice.RaoPort|5000\n",
       {{"selcastdevice.IP", "10.0.0.5"}, {"selcastdevice.RaoPort", "5000"}}},
      {"cr lf", "selcastdevice.IP|10.0.0.5\r\nselcastdevice.RaoPort|5000\r\n",
       {{"selcastdevice.IP", "10.0.0.5"}, {"selcastdevice.RaoPort", "5000"}}},
      {"no final line end", "a|1", {{"a", "1"}}},
      {"malformed lines skipped", "junk\na|b|c\n|\nk|v\n\n", {{"", ""}, {"k", "v"}}},
      {"later line wins", "k|1\nk|2\n", {{"k", "2"}}},
      {"empty", "", {}},
      {"value keeps inner cr", "k|a\rb\n", {{"k", "a\rb"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunParams::ParseRunParams(c.text), c.entries) << c.name;
}

TEST_F(RunParamsTest, CrLfFileStillMatchesTheAddress) {
  WriteFileBytes(File(), "selcastdevice.AirPlayPort|7000\r\nselcastdevice.IP|192.168.1.20\r\n"
                         "selcastdevice.RaoPort|5000\r\n");
  RunParams params(File());
  ASSERT_TRUE(params.LoadRunParams());
  EXPECT_EQ(params.GetRunParamText(kRunParamReceiverIp), "192.168.1.20");
  EXPECT_EQ(params.GetRunParamInt(kRunParamRaopPort), 5000);
  EXPECT_EQ(params.GetRunParamInt(kRunParamAirPlayPort), 7000);
}

// A missing file returns false and leaves the map as it was; a present file overwrites the keys it
// has and keeps the others.
TEST_F(RunParamsTest, LoadMergesAndMissingFileKeepsTheMap) {
  RunParams params(File());
  params.SetRunParamText("keep", "x");
  params.SetRunParamText("k", "old");
  EXPECT_FALSE(params.LoadRunParams());
  EXPECT_EQ(params.Snapshot(), (Map{{"k", "old"}, {"keep", "x"}}));
  WriteFileBytes(File(), "k|new\n");
  EXPECT_TRUE(params.LoadRunParams());
  EXPECT_EQ(params.Snapshot(), (Map{{"k", "new"}, {"keep", "x"}}));
}

// Lines come out in byte order of the key, so uppercase Z comes before lowercase s. The longer old
// content leaves no tail, no temporary file stays beside the result, and the file loads back to
// the same map.
TEST_F(RunParamsTest, SaveWritesMapOrderAtomically) {
  RunParams params(File());
  EXPECT_TRUE(params.SetRunParamText(kRunParamReceiverIp, "10.1.2.3"));
  EXPECT_TRUE(params.SetRunParamInt(kRunParamRaopPort, 5000));
  EXPECT_TRUE(params.SetRunParamInt(kRunParamAirPlayPort, -7));
  EXPECT_TRUE(params.SetRunParamText("Z", "upper sorts first"));
  WriteFileBytes(File(), "old|content that is longer than the new file will be ....................\n");
  ASSERT_TRUE(params.SaveRunParams());
  EXPECT_EQ(ReadFileBytes(File()),
            "Z|upper sorts first\nselcastdevice.AirPlayPort|-7\nselcastdevice.IP|10.1.2.3\n"
            "selcastdevice.RaoPort|5000\n");
  // Only the file itself is left: no temporary next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 1);

  RunParams reread(File());
  ASSERT_TRUE(reread.LoadRunParams());
  EXPECT_EQ(reread.Snapshot(), params.Snapshot());
}

// An empty map reports success, yet it neither creates a file nor touches an existing one.
TEST_F(RunParamsTest, EmptyMapWritesNothing) {
  RunParams params(File());
  EXPECT_TRUE(params.SaveRunParams());
  EXPECT_FALSE(std::filesystem::exists(File()));

  WriteFileBytes(File(), "k|v\n");
  params.SaveRunParams();
  EXPECT_EQ(ReadFileBytes(File()), "k|v\n");  // the old file stays
}

// Saving does not create the missing folder; it reports false.
TEST_F(RunParamsTest, SaveIntoMissingFolderFails) {
  RunParams params(temp_.path() / "missing" / "RunPara.cfg");
  params.SetRunParamText("k", "v");
  EXPECT_FALSE(params.SaveRunParams());
}

// A line end could smuggle in a second entry and a '|' would split wrongly on reading. Such texts,
// a CR in a key and an empty key are all refused, and the map stays empty.
TEST_F(RunParamsTest, TextsThatWouldBreakTheFileAreRefused) {
  RunParams params(File());
  EXPECT_FALSE(params.SetRunParamText("k", "10.0.0.1\nselcastdevice.IP|6.6.6.6"));
  EXPECT_FALSE(params.SetRunParamText("k", "a|b"));
  EXPECT_FALSE(params.SetRunParamText("k\r", "v"));
  EXPECT_FALSE(params.SetRunParamText("", "v"));
  EXPECT_TRUE(params.Snapshot().empty());
}

TEST_F(RunParamsTest, IntegerValues) {
  struct Case {
    std::string text;
    int value;
  };
  // LeadingDecimalValue skips leading spaces, takes an optional sign and stops at the first
  // non-digit. Input with no digits gives 0, and values beyond int are clamped to INT_MAX or
  // INT_MIN.
  const Case cases[] = {
      {"5000", 5000}, {"5000\r", 5000}, {"  42abc", 42}, {"-12x", -12}, {"+7", 7}, {"abc", 0},
      {"", 0},        {"99999999999", INT_MAX},           {"-99999999999", INT_MIN},
  };
  RunParams params(File());
  for (const Case& c : cases) {
    EXPECT_EQ(LeadingDecimalValue(c.text), c.value) << c.text;
  }
  params.SetRunParamText("port", "5000x");
  EXPECT_EQ(params.GetRunParamInt("port"), 5000);
  // GetRunParamInt is empty only for a missing key; 5000x still gives 5000.
  EXPECT_EQ(params.GetRunParamInt("missing"), std::nullopt);
  EXPECT_EQ(params.GetRunParamText("missing"), std::nullopt);
}

// The jthread joins at the end of the inner block, so afterwards the last writes are final. i =
// 1999 leaves the port at 5000 + 1999 = 6999, and a final save then matches the snapshot exactly.
TEST_F(RunParamsTest, StatusThreadAndUiThreadShareTheMap) {
  RunParams params(File());
  {
    // The library's status thread remembers receivers while the UI thread reads and saves.
    std::jthread status([&] {
      for (int i = 0; i < 2000; ++i) {
        params.SetRunParamText(kRunParamReceiverIp, "10.0.0." + std::to_string(i % 250));
        params.SetRunParamInt(kRunParamRaopPort, 5000 + i);
      }
    });
    for (int i = 0; i < 200; ++i) {
      params.GetRunParamText(kRunParamReceiverIp);
      params.GetRunParamInt(kRunParamRaopPort);
      params.SaveRunParams();
    }
  }
  ASSERT_TRUE(params.SaveRunParams());
  EXPECT_EQ(RunParams::ParseRunParams(ReadFileBytes(File())), params.Snapshot());
  EXPECT_EQ(params.GetRunParamInt(kRunParamRaopPort), 6999);
}

}  // namespace
}  // namespace vantrel
