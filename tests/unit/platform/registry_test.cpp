/*
 * Checks a file-backed key and value store laid out like registry keys, placed under
 * XDG_CONFIG_HOME, which each test points at its own temporary directory. Cases cover opening,
 * creating and deleting keys, typed values that survive a round trip, recovery from a damaged
 * backing file, keeping key paths inside the store, and concurrent writers in threads and in
 * forked processes.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "tests/unit/support/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

class RegistryTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_, so the directory exists when its path is read, since members initialise
  // in declaration order.
  ScopedEnv env_{"XDG_CONFIG_HOME", dir_.path().string()};
};

TEST_F(RegistryTest, MissingKeyFailsToOpenUntilCreated) {
  // Open never creates a key, and after DeleteKey the key cannot be opened again.
  EXPECT_FALSE(RegistryKey::Open("Software\\screen-capture-recorder"));
  auto created = RegistryKey::Create("Software\\screen-capture-recorder");
  ASSERT_TRUE(created);
  auto opened = RegistryKey::Open("Software\\screen-capture-recorder");
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->Read("start_x"));
  EXPECT_TRUE(RegistryKey::DeleteKey("Software\\screen-capture-recorder"));
  EXPECT_FALSE(RegistryKey::Open("Software\\screen-capture-recorder"));
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  auto key = RegistryKey::Create("Software\\vantrel");
  ASSERT_TRUE(key);
  struct Case {
    std::string name;
    RegistryValue value;
  };
  // Names and strings hold '=', '%', newlines and non-ASCII text, and one string is empty; all
  // must read back unchanged after reopening.
  const Case cases[] = {
      {"pixel_s", uint32_t{2}},
      {"max", uint32_t{0xffffffff}},
      {"lastip", std::string("192.168.1.20")},
      {"odd=name%", std::string("line1\nline2=%41 中文")},
      {"empty", std::string()},
  };
  for (const Case& c : cases) ASSERT_TRUE(key->Write(c.name, c.value));
  auto reopened = RegistryKey::Open("Software\\vantrel");
  ASSERT_TRUE(reopened);
  for (const Case& c : cases) EXPECT_EQ(reopened->Read(c.name), std::optional<RegistryValue>(c.value)) << c.name;
  // A typed reader returns nothing for a value of the other type instead of converting it.
  EXPECT_FALSE(reopened->ReadString("pixel_s"));  // wrong type is not coerced
  EXPECT_FALSE(reopened->ReadDword("lastip"));
  EXPECT_TRUE(reopened->Delete("lastip"));
  // Deleting a value that is already gone returns false.
  EXPECT_FALSE(reopened->Delete("lastip"));
  EXPECT_EQ(reopened->ReadDword("pixel_s"), 2u);
}

TEST_F(RegistryTest, DamagedStoreKeepsTheReadableValues) {
  auto key = RegistryKey::Create("Software\\vantrel");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->Write("pixel_s", uint32_t{3}));
  {
    // Appends malformed lines straight to the backing file: no '=', non-hex digits, nine hex
    // digits (more than 32 bits), a cut-off percent escape, control bytes in a name, and a last
    // line without a newline.
    std::ofstream out(key->file(), std::ios::app | std::ios::binary);
    out << "garbage line without equals\n"
        << "bad=dword:zz\n"
        << "toolong=dword:123456789\n"
        << "trunc=sz:%4\n"
        << "\x01\x02\xff=sz:binary\n"
        << "splash=dword:00000001";  // no final newline
  }
  // Bad lines are skipped one by one; splash still parses although its line lacks the final
  // newline.
  auto values = key->ReadAll();
  EXPECT_EQ(values.at("pixel_s"), RegistryValue(uint32_t{3}));
  EXPECT_EQ(values.at("splash"), RegistryValue(uint32_t{1}));
  EXPECT_FALSE(values.contains("bad"));
  EXPECT_FALSE(values.contains("toolong"));
  EXPECT_FALSE(values.contains("trunc"));
  // Writing again rewrites the file cleanly and loses nothing readable.
  ASSERT_TRUE(key->Write("openreceive", uint32_t{0}));
  EXPECT_EQ(key->ReadDword("pixel_s"), 3u);
  EXPECT_EQ(key->ReadDword("splash"), 1u);
}

TEST_F(RegistryTest, KeyPathCannotEscapeTheStore) {
  // Key paths with .. segments must still resolve to a file under RegistryRoot once normalised.
  auto key = RegistryKey::Create("..\\..\\etc\\passwd");
  ASSERT_TRUE(key);
  const auto root = RegistryRoot().lexically_normal().string();
  EXPECT_TRUE(key->file().lexically_normal().string().starts_with(root)) << key->file();
}

TEST_F(RegistryTest, ConcurrentWritersInThreadsAndProcessesLoseNothing) {
  ASSERT_TRUE(RegistryKey::Create("Software\\vantrel"));
  constexpr int kWriters = 4;
  constexpr int kValues = 25;
  auto write_values = [](const std::string& prefix) {
    auto key = RegistryKey::Open("Software\\vantrel");
    for (int i = 0; i < kValues; ++i) key->Write(prefix + std::to_string(i), static_cast<uint32_t>(i));
  };
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    // Two forked children write alongside four threads; each writer uses its own name prefix, so
    // the 150 values expected at the end can only be reached if no write is lost.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // _exit leaves the child without running atexit handlers or test framework teardown in the
      // forked copy.
      write_values("proc" + std::to_string(p) + "_");
      ::_exit(0);
    }
    children.push_back(pid);
  }
  {
    // The jthreads are joined when this block ends, before the children are waited on.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kWriters; ++t) threads.emplace_back([&, t] { write_values("thread" + std::to_string(t) + "_"); });
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(RegistryKey::Open("Software\\vantrel")->ReadAll().size(), static_cast<size_t>((kWriters + 2) * kValues));
}

}  // namespace
}  // namespace platform
