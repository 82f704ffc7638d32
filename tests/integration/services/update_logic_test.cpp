/*
 * Tests the update module's pure functions without a server: CompareVersions against a table of
 * pairs that includes its two malformed codes, ParseLatestVersion on a version line with optional
 * size and digest lines, and the exact confirmation text. The table loop uses SCOPED_TRACE so a
 * failure names its pair.
 */
#include <gtest/gtest.h>

#include "app/services/update/latest_version.h"
#include "app/services/update/online_updater.h"
#include "app/services/update/version_compare.h"

namespace vantrel::services {
namespace {

// Missing parts count as zero, more than four parts is malformed, and a is examined before b, so
// kVersionAMalformed wins when both are bad.
TEST(CompareVersions, Table) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"3.2.0.1", "3.2.0.0", 1},
      {"3.2", "3.2.0.0", 0},
      {"3.2.0.0", "3.2", 0},
      {"3.10", "3.9", 1},
      {"3.9", "3.10", -1},
      {"4", "3.99.99.99", 1},
      {"3..2", "3.2", 0},           // empty parts are skipped
      {" 3.2beta", "3.2", 0},       // like atoi: blanks before, letters after
      {"3.2.0.1\r\n", "3.2.0.1", 0},
      {"1.2.3.4.5", "1.2.3.4", kVersionAMalformed},
      {"", "1", kVersionAMalformed},
      {"...", "1", kVersionAMalformed},
      {"1", "1.2.3.4.5", kVersionBMalformed},
      {"1.2.3.4.5", "", kVersionAMalformed},  // a is examined first
      {"abc", "1", -1},             // no digits: every part is 0
      {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersions(c.a, c.b), c.result);
  }
}

TEST(ParseLatestVersion, VersionLineAndOptionalInstallerFacts) {
  const LatestVersionInfo plain = ParseLatestVersion("3.2.0.1\r\n");
  EXPECT_EQ(plain.version, "3.2.0.1");
  EXPECT_FALSE(plain.installer_size);
  EXPECT_TRUE(plain.sha256_hex.empty());

  // Uppercase digests are lowered, blanks around '=' are allowed, and a negative size or a non-hex
  // digest is dropped without failing the version line.
  const std::string sha(64, 'A');
  const LatestVersionInfo full =
      ParseLatestVersion("3.2.0.1\nsize = 1234\nsha256=" + sha + "\nmd5=0123456789abcdef0123456789ABCDEF\n");
  EXPECT_EQ(full.installer_size, 1234);
  EXPECT_EQ(full.sha256_hex, std::string(64, 'a'));
  EXPECT_EQ(full.md5_hex, "0123456789abcdef0123456789abcdef");

  const LatestVersionInfo bad = ParseLatestVersion("3.2\nsize=-4\nsha256=xyz\n");
  EXPECT_FALSE(bad.installer_size);
  EXPECT_TRUE(bad.sha256_hex.empty());
  EXPECT_EQ(ParseLatestVersion("").version, "");
}

TEST(BuildConfirmText, ExactWording) {
  EXPECT_EQ(BuildConfirmText("3.2.0.1", "fixes"),
            "Qinlu投屏有新的版本，是否进行升级？\r\nQinlu投屏PC版 v3.2.0.1\r\n\r\n更新内容如下：\r\nfixes");
}

}  // namespace
}  // namespace vantrel::services
