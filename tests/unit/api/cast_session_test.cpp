/*
 * Drives CastSession through start and stop with fakes and recording hooks, checking return codes
 * and what each call does to the shared SessionState, SessionRecord and the fake sound output. The
 * fixture's handshake hook marks a session as casting by setting iairplaystate to 1, as a started
 * session would. Tests clear it again, as the capture thread's end would, or so that the next
 * Start is not refused. The sleep hook records each wait and can run on_sleep, so a test can end
 * the old session in the middle of a Start.
 */
#include "sender/api/cast_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "sender/core/cast_device.h"
#include "tests/unit/support/fake_platform.h"

namespace tarnels {
namespace {

using testing_support::FakeAudio;
using testing_support::FakeDisplays;

class CastSessionTest : public ::testing::Test {
 protected:
  CastSession MakeSession() {
    SessionHooks hooks;
    // Start gets handshake_result as its handshake result; only 0 marks the session as casting.
    hooks.handshake = [this](CastDevice device) {
      handshakes.push_back(device);
      if (handshake_result == 0) state.iairplaystate = 1;
      return handshake_result;
    };
    hooks.send_teardown = [this](const CastDevice& device) { teardowns.push_back(FieldText(device.ip)); };
    hooks.setup_extended_capture = [](int& w, int& h) {
      w = 1920;
      h = 1080;
      return 0;
    };
    hooks.start_event_server = [this] { ++event_servers; };
    // Waits are never slept: each is recorded in milliseconds, then on_sleep runs if it is set.
    return CastSession(state, record, SessionPlatform{&audio, &displays, [this](std::chrono::milliseconds d) {
                                                        sleeps.push_back(d.count());
                                                        if (on_sleep) on_sleep();
                                                      }},
                       std::move(hooks));
  }

  SessionState state;
  SessionRecord record;
  FakeAudio audio;
  FakeDisplays displays;
  int handshake_result = 0;
  int event_servers = 0;
  std::vector<CastDevice> handshakes;
  std::vector<std::string> teardowns;
  std::vector<long> sleeps;
  std::function<void()> on_sleep;
};

TEST_F(CastSessionTest, StartFillsRecordAndMutesUnmutedPc) {
  CastSession session = MakeSession();
  // A port text is read up to its first non-digit, so "5000x" gives 5000. The remaining fields
  // below are not taken from the arguments; the test pins their values as they stand.
  ASSERT_EQ(session.Start(0, "10.0.0.7", "5000x", "7000"), 0);
  ASSERT_EQ(handshakes.size(), 1u);
  const CastDevice& d = handshakes[0];
  EXPECT_EQ(FieldText(d.ip), "10.0.0.7");
  EXPECT_EQ(d.raopPort, 5000);  // leading digits only
  EXPECT_EQ(d.airplayPort, 7000);
  EXPECT_EQ(d.mirrorPort, 7100);
  EXPECT_EQ(d.reserved, 7010);
  EXPECT_EQ(d.quentaPort, 54566);
  EXPECT_EQ(FieldText(d.name), "Qinlu2017");
  EXPECT_EQ(FieldText(d.deviceId), "12345678");
  EXPECT_EQ(FieldText(d.displayName), "zilo");
  EXPECT_EQ(FieldText(d.reserved2), "local.");
  EXPECT_EQ(event_servers, 1);
  EXPECT_TRUE(record.Configured());
  EXPECT_EQ(audio.muted, std::optional<bool>(true));
  EXPECT_FALSE(state.bmutebefore);
  EXPECT_EQ(state.iExScreen, 1);
}

TEST_F(CastSessionTest, MuteBookkeepingOverStartAndStop) {
  struct Case {
    const char* what;
    bool muted_before;
    bool muted_after_cast;
  };
  const Case cases[] = {
      {"unmuted PC is muted while casting and audible again after", false, false},
      {"PC muted before the cast stays muted after it", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's successful handshake left iairplaystate at 1, which would make this
    // Start return busy.
    state.iairplaystate = 0;
    audio.muted = c.muted_before;
    CastSession session = MakeSession();
    ASSERT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), 0);
    EXPECT_EQ(audio.muted, std::optional<bool>(true));
    EXPECT_EQ(state.bmutebefore, c.muted_before);
    state.iairplaystate = 0;  // the capture thread ended
    session.Stop();
    EXPECT_EQ(audio.muted, std::optional<bool>(c.muted_after_cast));
    EXPECT_FALSE(record.Configured());
  }
}

TEST_F(CastSessionTest, FailedMuteQueryIsTreatedAsUnmuted) {
  audio.muted = std::nullopt;
  CastSession session = MakeSession();
  ASSERT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), 0);
  EXPECT_EQ(audio.set_calls, 1);  // pressed at the start
  state.iairplaystate = 0;
  session.Stop();
  EXPECT_EQ(audio.set_calls, 1);  // nothing toggled at the end
}

TEST_F(CastSessionTest, SecondStartInSameModeReturnsBusyAndLeavesSessionAlone) {
  CastSession session = MakeSession();
  ASSERT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), 0);
  const int set_calls = audio.set_calls;
  // A start in the mode already casting is refused with 1 before any handshake or mute call, yet
  // it empties the record. The Stop that follows therefore sends no TEARDOWN and only sets
  // bexitsession.
  EXPECT_EQ(session.Start(0, "10.0.0.8", "5000", "7000"), 1);
  EXPECT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(audio.set_calls, set_calls);
  EXPECT_FALSE(record.Configured());  // emptied by the refused start
  session.Stop();
  EXPECT_TRUE(teardowns.empty());  // not configured: no TEARDOWN
  EXPECT_TRUE(state.bexitsession);
}

TEST_F(CastSessionTest, ReplacingSessionInOtherModeKeepsMute) {
  CastSession session = MakeSession();
  ASSERT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), 0);
  ASSERT_EQ(audio.muted, std::optional<bool>(true));
  const int set_calls = audio.set_calls;
  // Clearing iairplaystate on the first wait lets Start see the mode-0 session as ended and go on
  // in mode 1 instead of returning busy.
  on_sleep = [this] { state.iairplaystate = 0; };  // old session ends during the first wait
  ASSERT_EQ(session.Start(1, "10.0.0.7", "5000", "7000"), 0);
  EXPECT_EQ(audio.set_calls, set_calls);  // neither queried-and-toggled at stop nor at start
  EXPECT_FALSE(state.bkeepmute);          // cleared at the end of the start
  EXPECT_EQ(state.iExScreen, 2);
  EXPECT_EQ(handshakes.size(), 2u);
}

// A start that replaces a casting session leaves the PC muted for the new one;
// when that start fails, nothing casts any more and the PC gets its sound back.
TEST_F(CastSessionTest, AFailedReplacementGivesThePcItsSoundBack) {
  CastSession session = MakeSession();
  ASSERT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), 0);
  ASSERT_EQ(audio.muted, std::optional<bool>(true));
  on_sleep = [this] { state.iairplaystate = 0; };  // the old session ends during the first wait
  displays.extend_works = false;
  // With the extended screen unavailable, the replacement fails with 501 after the old session has
  // ended, and the mute it had kept is released.
  EXPECT_EQ(session.Start(1, "10.0.0.7", "5000", "7000"), 501);
  EXPECT_EQ(audio.muted, std::optional<bool>(false));
  EXPECT_FALSE(state.bkeepmute);
  session.Stop();
  EXPECT_EQ(audio.muted, std::optional<bool>(false)) << "a later stop toggles nothing";
}

TEST_F(CastSessionTest, OldSessionThatNeverEndsGivesBusyAfterFourWaits) {
  // Nothing clears this state 2 during the waits, so Start waits four times 600 ms, returns 1 and
  // does no handshake.
  state.iairplaystate = 2;
  state.iExScreen = 1;
  CastSession session = MakeSession();
  EXPECT_EQ(session.Start(1, "10.0.0.7", "5000", "7000"), 1);
  EXPECT_EQ(sleeps, (std::vector<long>{600, 600, 600, 600}));
  EXPECT_TRUE(handshakes.empty());
}

TEST_F(CastSessionTest, MonitorCountWaits) {
  struct Case {
    const char* what;
    char mode;
    bool extend_works;
    int initial_count;
    int result;
    size_t sleeps;
    int ex_screen_after;
  };
  // First row: mode 1 with no working extension waits five times, fails with 501 and leaves
  // iExScreen at 1. Second row: the extension works at once, so there is no wait and iExScreen
  // becomes 2. Third row: mode 0 with two monitors gets down to one at once, so iExScreen becomes
  // 1.
  const Case cases[] = {
      {"extended screen never appears", 1, false, 1, 501, 5, 1},
      {"extended screen appears at once", 1, true, 1, 0, 0, 2},
      {"primary asked, second monitor goes away", 0, true, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reuses the fixture's fields, so what the previous case recorded or changed is
    // reset here.
    sleeps.clear();
    handshakes.clear();
    state.iairplaystate = 0;
    state.iExScreen = -1;
    displays.extend_works = c.extend_works;
    displays.count = c.initial_count;
    CastSession session = MakeSession();
    EXPECT_EQ(session.Start(c.mode, "10.0.0.7", "5000", "7000"), c.result);
    EXPECT_EQ(sleeps.size(), c.sleeps);
    EXPECT_EQ(state.iExScreen, c.ex_screen_after);
    EXPECT_EQ(handshakes.size(), c.result == 0 ? 1u : 0u);
  }
}

TEST_F(CastSessionTest, PrimaryScreenThatKeepsTwoMonitorsFails) {
  // The switch to internal has no effect on this display.
  struct StuckDisplays : FakeDisplays {
    // Switch always fails, so the monitor count stays at 2.
    bool Switch(platform::DisplayMode) override { return false; }
  } stuck;
  stuck.count = 2;
  CastSession session(state, record,
                      SessionPlatform{&audio, &stuck, [this](std::chrono::milliseconds d) { sleeps.push_back(d.count()); }},
                      SessionHooks{});
  // Mode 0 asks for the primary screen only; with two monitors still present after five waits,
  // Start gives -1.
  EXPECT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), -1);
  EXPECT_EQ(sleeps.size(), 5u);
}

TEST_F(CastSessionTest, StopAfterFailedHandshakeStillTearsDown) {
  // The handshake hook returns 101 without marking the session as casting.
  handshake_result = 101;
  CastSession session = MakeSession();
  EXPECT_EQ(session.Start(0, "10.0.0.9", "5000", "7000"), 101);
  EXPECT_EQ(audio.set_calls, 0);  // no mute on failure
  EXPECT_EQ(event_servers, 1);    // started whatever the result
  EXPECT_TRUE(record.Configured());
  session.Stop();
  EXPECT_EQ(teardowns, (std::vector<std::string>{"10.0.0.9"}));
  EXPECT_FALSE(record.Configured());
}

TEST_F(CastSessionTest, BadArgumentsAreBoundedNotFatal) {
  CastSession session = MakeSession();
  const std::string long_ip(100, '9');
  // Null arguments give an empty address and port 0 rather than a failure.
  EXPECT_EQ(session.Start(0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(FieldText(handshakes.back().ip), "");
  EXPECT_EQ(handshakes.back().raopPort, 0);
  // Without this, the first successful start would make the second one busy.
  state.iairplaystate = 0;
  // The 100-character address is cut to 16 characters, and the out-of-range port is clamped to
  // 2147483647, the largest int.
  EXPECT_EQ(session.Start(0, long_ip.c_str(), "99999999999999", "7000"), 0);
  EXPECT_EQ(FieldText(handshakes.back().ip), std::string(16, '9'));
  EXPECT_EQ(handshakes.back().raopPort, 2147483647);
}

TEST_F(CastSessionTest, NoAudioOutputStillCastsPicture) {
  // With no sound output, the start still succeeds and audioEndPoint stays 0.
  audio.outputs = 0;
  CastSession session = MakeSession();
  EXPECT_EQ(session.Start(0, "10.0.0.7", "5000", "7000"), 0);
  EXPECT_EQ(state.audioEndPoint, 0);
}

}  // namespace
}  // namespace tarnels
