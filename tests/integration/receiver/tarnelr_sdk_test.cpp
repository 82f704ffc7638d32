// The receiver service library through its C calls, against the command-line
// sender: the status codes and their order for a whole session and for a
// stop in the middle of one, what reaches the output, and the failures.
//
// Runs in a network namespace of its own (see CMakeLists.txt), so the
// service's name is found on loopback and no other receiver answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp.h"
#include "tests/support/child_process.h"
#include "tarnelr_sdk.h"

namespace {

using namespace std::chrono_literals;

// What the service reported and handed over; written on its threads.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> events;
  int pictures = 0, sound_blocks = 0;
  int width = 0, height = 0, format = -1;

  void Clear() {
    std::lock_guard lock(mutex);
    events.clear();
    pictures = sound_blocks = 0;
  }
  std::vector<int> Types() {
    std::lock_guard lock(mutex);
    std::vector<int> types;
    for (const auto& [type, value] : events) types.push_back(type);
    return types;
  }
  bool WaitFor(int type, std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
      for (const auto& event : events)
        if (event.first == type) return true;
      return false;
    });
  }
};
Seen g_seen;

int OnStatus(int type, int value) {
  {
    std::lock_guard lock(g_seen.mutex);
    g_seen.events.emplace_back(type, value);
  }
  g_seen.changed.notify_all();
  return 0;
}

void OnMedia(const TarnelrMedia* media) {
  std::lock_guard lock(g_seen.mutex);
  if (media->kind == TARNELR_MEDIA_PICTURE) {
    ++g_seen.pictures;
    g_seen.width = media->width;
    g_seen.height = media->height;
    g_seen.format = media->format;
  } else if (media->kind == TARNELR_MEDIA_SOUND) {
    ++g_seen.sound_blocks;
  }
}

// tarnelcast mirroring to `name` for `seconds`, in the background. It is
// stopped as Ctrl-C would stop it, never killed first: a sender killed
// mid-cast would leave the shared sound server routed to its cast sink for
// the tests after this one.
test_support::ChildProcess StartSender(const std::string& name, int seconds) {
  return test_support::ChildProcess(
      {TARNELCAST, "mirror", "--name", name, "--wait", "20", "--seconds", std::to_string(seconds)});
}

// Must run first: nothing has been configured in this process yet.
TEST(TarnelrSdkTest, StartBeforeConfigureStartsNothing) {
  EXPECT_EQ(startVantrelService(), TARNELR_NOT_CONFIGURED);
  stopVantrelService();  // safe when not started
  char name[8] = "x";
  EXPECT_EQ(getDeviceName(name, sizeof name), 0);
  EXPECT_STREQ(name, "");
}

TEST(TarnelrSdkTest, ConfigurationChecksAndName) {
  EXPECT_EQ(setKestra(8, 1080, "Room", OnStatus, OnMedia, nullptr), -1);
  EXPECT_EQ(setKestra(1920, 100000, "Room", OnStatus, OnMedia, nullptr), -1);
  ASSERT_EQ(setKestra(0, 0, "Living room", OnStatus, OnMedia, nullptr), 0);
  char name[256] = {};
  EXPECT_EQ(getDeviceName(name, 255), 11);
  EXPECT_STREQ(name, "Living room");
  char short_name[5] = {};
  EXPECT_EQ(getDeviceName(short_name, sizeof short_name), 4);  // cut, and still ends in a zero
  EXPECT_STREQ(short_name, "Livi");
}

TEST(TarnelrSdkTest, ASessionReportsConnectedEndedAndWaiting) {
  g_seen.Clear();
  setConfig(1, 2);  // 1280 x 720 asked of the sender
  ASSERT_EQ(setKestra(0, 0, "SDK room", OnStatus, OnMedia, nullptr), 0);
  ASSERT_EQ(startVantrelService(), 0);
  EXPECT_EQ(startVantrelService(), 0);  // already running: nothing new
  ASSERT_TRUE(g_seen.WaitFor(TARNELR_SERVICE_STARTED));
  {
    test_support::ChildProcess sender = StartSender("SDK room", 3);
    ASSERT_TRUE(sender.started());
    ASSERT_TRUE(g_seen.WaitFor(TARNELR_SENDER_CONNECTED));
    EXPECT_EQ(sender.WaitFor(60s), 0);
  }
  ASSERT_TRUE(g_seen.WaitFor(TARNELR_WAITING));
  stopVantrelService();
  // Everything is delivered by the time stop returns.
  EXPECT_EQ(g_seen.Types(), (std::vector<int>{100, 201, 203, 202, 101}));
  {
    std::lock_guard lock(g_seen.mutex);
    EXPECT_EQ(g_seen.events[1].second, 1);  // the session's number, in 201 and 203
    EXPECT_EQ(g_seen.events[2].second, 1);
    EXPECT_GT(g_seen.pictures, 0);
    EXPECT_EQ(g_seen.width, 1280);
    EXPECT_EQ(g_seen.height, 720);
    EXPECT_GE(g_seen.format, TARNELR_YUV420);
    EXPECT_LE(g_seen.format, TARNELR_YUV444_FULL);
    EXPECT_GT(g_seen.sound_blocks, 0);
  }
  setConfig(1, 3);
}

TEST(TarnelrSdkTest, StoppingDuringASessionEndsItFirst) {
  g_seen.Clear();
  ASSERT_EQ(setKestra(0, 0, "SDK room", OnStatus, OnMedia, nullptr), 0);
  ASSERT_EQ(startVantrelService(), 0);
  test_support::ChildProcess sender = StartSender("SDK room", 60);
  ASSERT_TRUE(g_seen.WaitFor(TARNELR_SENDER_CONNECTED));
  stopVantrelService();
  EXPECT_EQ(g_seen.Types(), (std::vector<int>{100, 201, 203, 202, 101}));
  const int pictures = [] {
    std::lock_guard lock(g_seen.mutex);
    return g_seen.pictures;
  }();
  // The sender notices that its receiver went and ends by itself.
  EXPECT_EQ(sender.WaitFor(60s), 1);
  std::lock_guard lock(g_seen.mutex);
  EXPECT_EQ(g_seen.pictures, pictures) << "pictures handed over after the stop";
}

TEST(TarnelrSdkTest, PortInUseIsReportedAndNothingRuns) {
  uint16_t port = 0;
  const platform::UniqueFd taken = platform::ListenTcp("0.0.0.0", 0, 1, &port);
  ASSERT_TRUE(taken);
  setenv("TARNELR_RAOP_PORT", std::to_string(port).c_str(), 1);

  g_seen.Clear();
  ASSERT_EQ(setKestra(0, 0, "SDK room", OnStatus, OnMedia, nullptr), 0);
  EXPECT_EQ(startVantrelService(), TARNELR_CANNOT_LISTEN);
  stopVantrelService();
  unsetenv("TARNELR_RAOP_PORT");
  ASSERT_TRUE(g_seen.WaitFor(TARNELR_CANNOT_LISTEN));
  EXPECT_EQ(g_seen.Types(), (std::vector<int>{102}));
}

}  // namespace
