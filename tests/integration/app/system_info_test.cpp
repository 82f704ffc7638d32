/*
 * Checks the text formatters of the system info and program folder code against fixed inputs, then
 * calls their live counterparts on this machine. The live results differ from host to host, so
 * those checks test only their shape with a regular expression or an emptiness test.
 */
#include "app/services/system/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/services/system/program_folder.h"

namespace vantrel {
namespace {

TEST(Md5Hex, KnownDigests) {
  // RFC 1321 test suite.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  // Includes a zero byte and a byte above 0x7F; only the form of 32 lowercase hex digits is
  // checked.
  const std::array<uint8_t, 3> bytes = {0x00, 0xFF, 0x80};
  EXPECT_TRUE(std::regex_match(Md5Hex(bytes), std::regex("[0-9a-f]{32}")));
}

TEST(OsText, ShapeFromOsRelease) {
  // PRETTY_NAME wins over NAME, and the kernel text follows in parentheses.
  EXPECT_EQ(FormatOsText("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18"),
            "Debian GNU/Linux 12 (bookworm)(6.1.0-18)");
  // NAME is used when there is no PRETTY_NAME, and the CR of CRLF lines is dropped.
  EXPECT_EQ(FormatOsText("NAME=Fedora\r\nID=fedora\r\n", "6.5"), "Fedora(6.5)");
  // Single quotes are stripped too, and an empty kernel text still leaves "()".
  EXPECT_EQ(FormatOsText("PRETTY_NAME='Single'\n", ""), "Single()");
  EXPECT_EQ(FormatOsText("PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "k"), "Say \"hi\"(k)");
  // Lines without '=' and keys that only begin with PRETTY_NAME are ignored, which leaves the name
  // empty.
  EXPECT_EQ(FormatOsText("garbage without equals\nPRETTY_NAMEX=no\n", "k"), "(k)");

  const auto text = GetOsText();
  ASSERT_TRUE(text.has_value());
  // The live result must have text both before and inside the parentheses.
  EXPECT_TRUE(std::regex_match(*text, std::regex(".+\\(.+\\)"))) << *text;
}

TEST(CpuVendor, TwelveCharactersOnX86) {
#if defined(__x86_64__) || defined(__i386__)
  const std::string vendor = GetCpuVendor();
  EXPECT_EQ(vendor.size(), 12u) << vendor;
#else
  GTEST_SKIP() << "no cpuid";
#endif
}

TEST(MacAddress, Format) {
  const std::array<uint8_t, 6> address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  // Each byte becomes two uppercase hex digits, and hyphens join them.
  EXPECT_EQ(FormatMacAddress(address), "00-1A-2B-3C-4D-5E");
  const auto text = GetMacAddressText();
  // A machine may have no address; then only the formatter above is checked.
  if (text) {
    EXPECT_TRUE(std::regex_match(*text, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << *text;
  }
}

TEST(FileVersion, StampRules) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::string version;
  };
  const Case cases[] = {
      {"xxVANTREL-FILE-VERSION=3.1.0.0\0yy"s, "3.1"},
      {"VANTREL-FILE-VERSION=3.1.0.5\0"s, "3.1.0.5"},
      {"VANTREL-FILE-VERSION=0.0.0.0\0"s, ""},
      {"VANTREL-FILE-VERSION=\0VANTREL-FILE-VERSION=2.0.0.1\0"s, "2.0.0.1"},  // a bare tag is skipped
      {"VANTREL-FILE-VERSION=1.2.3\0"s, ""},
      {"VANTREL-FILE-VERSION=1.2.3.70000\0"s, ""},
      {"VANTREL-FILE-VERSION=1.2.3.4"s, ""},  // cut off at the end of the file
      {"no stamp"s, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FindVersionStamp(c.bytes), c.version) << c.bytes;
  // Unlike a stamp, this keeps its zero parts.
  EXPECT_EQ(FormatFileVersion(0, 0, 0, 7), "0.0.0.7");
}

TEST(FileVersion, OwnBinaryCarriesTheProjectVersion) {
  // This test binary is stamped by the build like the program.
  const std::string self = GetProgramFolder() + "/" +
                           std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_FALSE(GetFileVersionText(self).empty());
  // A file that cannot be read gives an empty string rather than an error.
  EXPECT_EQ(GetFileVersionText("/nonexistent/file"), "");
}

TEST(ProgramFolder, WritableFolderChoice) {
  struct Case {
    const char* override_folder;
    const char* program;
    bool writable;
    const char* xdg;
    const char* home;
    const char* chosen;
  };
  // The override comes first, without its trailing slash. Next is the program folder if it is
  // writable, then an absolute XDG folder plus "vantrel". A relative or empty XDG value falls back
  // to the home folder, and all empty gives "".
  const Case cases[] = {
      {"/data/", "/opt/v", true, "/x", "/h", "/data"},
      {"", "/opt/v", true, "/x", "/h", "/opt/v"},
      {"", "/opt/v", false, "/x/", "/h", "/x/vantrel"},
      {"", "/opt/v", false, "relative", "/h", "/h/.local/share/vantrel"},
      {"", "/opt/v", false, "", "/h/", "/h/.local/share/vantrel"},
      {"", "", true, "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseWritableFolder(c.override_folder, c.program, c.writable, c.xdg, c.home), c.chosen)
        << c.program << " " << c.writable;

  const std::string program = GetProgramFolder();
  ASSERT_FALSE(program.empty());
  // There is no trailing slash, so callers append "/name" themselves.
  EXPECT_NE(program.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(program + "/" +
                                      std::filesystem::read_symlink("/proc/self/exe").filename().string()));
}

}  // namespace
}  // namespace vantrel
