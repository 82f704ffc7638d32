// The engine's status codes, the status display and the receiver list, on a
// controller with fake surroundings.
#include <gtest/gtest.h>

#include "tests/integration/app/controller_fixture.h"
#include "tests/integration/app/controller_rig.h"

namespace vantrel {
namespace {

using testing::ControllerRig;
using testing::Receiver;

using ControllerStatusTest = testing::StoreTest;

// The IP and the three ports match the values that cases write into state().selected, so kLiving
// counts as the chosen receiver when a test sets the selection directly.
const CastDevice kLiving = Receiver("Living room", "10.0.0.2", 5000, 7000, 54000);
const CastDevice kStudy = Receiver("Study", "10.0.0.3", 5001, 7001, 54001);

// Each case sets the cast state, mode and switch flag directly and raises one status code. It then
// checks the resulting state, the messages, the settle timer, the remembered receiver IP, the
// engine session calls and the error boxes.
TEST_F(ControllerStatusTest, StatusCodes) {
  struct Case {
    const char* name;
    CastState before;
    CastMode mode;
    bool switched;
    int code;
    CastState after;
    std::vector<std::string> messages;
    std::optional<int> settle_ms;  // timer 3
    bool remembers;
    std::vector<std::string> engine_calls;
    std::vector<std::string> error_boxes;
  };
  const CastState kIdle = CastState::kIdle, kCasting = CastState::kCasting;
  const CastMode kPc = CastMode::kPcScreen, kMedia = CastMode::kMediaFile;
  // 601 acts as 600 only from idle, and 603 ends a push only while casting. 604 also calls
  // stopVantrel and sets the 200 ms settle timer, but remembers nothing. An unhandled code such as
  // 509 or 4711 shows its number in an error box.
  const Case cases[] = {
      {"502: no audio port", kCasting, kPc, false, 502, kCasting, {"音频端口获取失败"}, {}, false, {}, {}},
      {"503: connection lost", kCasting, kPc, false, 503, kIdle, {"与接收端的连接断开，停止投屏"}, {}, false, {}, {}},
      {"504: only a log line", kCasting, kPc, false, 504, kCasting, {}, {}, false, {}, {}},
      {"600: the push plays", kIdle, kMedia, false, 600, kCasting, {"投屏成功!"}, 200, true, {}, {}},
      {"600 after a switch", kIdle, kMedia, true, 600, kCasting, {"切换成功!"}, 200, true, {}, {}},
      {"601 while idle is as 600", kIdle, kMedia, false, 601, kCasting, {"投屏成功!"}, 200, true, {}, {}},
      {"601 while casting: nothing", kCasting, kMedia, false, 601, kCasting, {}, {}, false, {}, {}},
      {"602: nothing", kCasting, kMedia, false, 602, kCasting, {}, {}, false, {}, {}},
      {"603 ends the push", kCasting, kMedia, false, 603, kIdle, {}, {}, false, {}, {}},
      {"605 ends the push", kCasting, kMedia, false, 605, kIdle, {}, {}, false, {}, {}},
      {"606 ends the push", kCasting, kMedia, false, 606, kIdle, {}, {}, false, {}, {}},
      {"603 while idle: nothing", kIdle, kMedia, false, 603, kIdle, {}, {}, false, {}, {}},
      {"604: playback failed", kCasting, kMedia, false, 604, kIdle, {"投屏失败,请重试"}, 200, false, {"stopVantrel"}, {}},
      {"509: a number in a box", kCasting, kPc, false, 509, kCasting, {}, {}, false, {}, {"509"}},
      {"unknown code", kIdle, kPc, false, 4711, kIdle, {}, {}, false, {}, {"4711"}},
  };
  // A fresh rig per case keeps state, timers and run parameters from leaking between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerRig rig;
    rig.c().OnInitDialog();
    rig.Discover({kLiving});
    // The log, engine calls and timers are cleared after init and discovery, so the checks see
    // only what the raised code caused.
    rig.view.ClearLog();
    rig.engine.ClearCalls();
    // The state is written directly rather than reached by clicks, so each case starts from
    // exactly its before, mode and switched values, with kLiving selected.
    rig.mutable_state().cast_state = c.before;
    rig.mutable_state().cast_mode = c.mode;
    rig.mutable_state().switched = c.switched;
    rig.mutable_state().selected = {"10.0.0.2", 5000, 7000, 54000};
    rig.view.timers.clear();

    // The rig's default inline worker handles the code before Raise returns, so the checks can
    // follow at once.
    rig.engine.Raise(c.code);

    EXPECT_EQ(rig.state().cast_state, c.after);
    EXPECT_EQ(rig.view.messages, c.messages);
    // When settle_ms is given, kSettleCastButton must run with that period (200 here); when it is
    // not, the timer must not be set at all.
    if (c.settle_ms)
      EXPECT_EQ(rig.view.timers[timer::kSettleCastButton], *c.settle_ms);
    else
      EXPECT_FALSE(rig.view.timers.contains(timer::kSettleCastButton));
    // Only the cases marked remembers (600 and 601 from idle) store the receiver's IP as a run
    // parameter; every other case leaves it unset.
    EXPECT_EQ(rig.params.GetRunParamText(kRunParamReceiverIp),
              c.remembers ? std::optional<std::string>("10.0.0.2") : std::nullopt);
    EXPECT_EQ(rig.engine.SessionCalls(), c.engine_calls);
    EXPECT_EQ(rig.view.error_boxes, c.error_boxes);
    // Any case that ends outside kCasting must also leave the cast button unchecked.
    if (c.after != CastState::kCasting) {
      EXPECT_FALSE(rig.view.Checked(control::kCastButton));
    }
    // For 504 and for codes that raise an error box, the engine log must hold the code's line, for
    // example "...statu=509".
    if (c.code == 504 || !c.error_boxes.empty()) {
      const std::vector<std::string> calls = rig.engine.Calls();
      EXPECT_NE(std::find(calls.begin(), calls.end(), "log ------------------------statu=" + std::to_string(c.code)),
                calls.end());
    }
  }
}

// CastScreen discovers, picks row 0, clicks cast and fires the settle timer, so the button is
// checked and casting is under way before 503 arrives.
TEST_F(ControllerStatusTest, ConnectionLostStopsTheBusyButton) {
  ControllerRig rig;
  rig.c().OnInitDialog();
  rig.CastScreen({kLiving});
  ASSERT_TRUE(rig.view.Checked(control::kCastButton));
  // Casting: the two other modes show as unavailable.
  EXPECT_TRUE(rig.view.label_unavailable[control::kLabelAppWindow]);
  EXPECT_FALSE(rig.view.label_unavailable[control::kLabelPcScreen]);
  // busy is set by hand so the test shows that the 503 handling clears it.
  rig.view.busy = true;
  rig.engine.Raise(TARNELS_STATUS_CONNECTION_LOST);
  EXPECT_FALSE(rig.view.busy);
  EXPECT_FALSE(rig.view.Checked(control::kCastButton));
  EXPECT_FALSE(rig.view.label_unavailable[control::kLabelAppWindow]);
  // The button works again at once.
  rig.Click(control::kCastButton);
  // The new start uses kLiving's IP and its first two ports.
  EXPECT_EQ(rig.engine.SessionCalls().back(), "startVantrel 10.0.0.2 5000 7000");
}

TEST_F(ControllerStatusTest, ConnectionLostWhileTheStartIsUnderWay) {
  // The engine's capture thread runs before startVantrel returns; a receiver
  // that drops at once raises 503 first. The start's success must not
  // report a cast that already ended.
  ControllerRig rig;
  rig.c().OnInitDialog();
  rig.Discover({kLiving});
  rig.c().OnReceiverRowClicked(0);
  // on_start raises 503 from inside the engine's start call, so the loss is handled before the
  // start itself returns.
  rig.engine.on_start = [&] { rig.engine.Raise(TARNELS_STATUS_CONNECTION_LOST); };
  rig.Click(control::kCastButton);
  // The start's success came after the loss, yet the state stays idle and the failure message is
  // the last one shown.
  EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
  EXPECT_EQ(rig.view.LastMessage(), "与接收端的连接断开，停止投屏");
  EXPECT_FALSE(rig.view.busy);
  EXPECT_FALSE(rig.view.Checked(control::kCastButton));
  // The next start is not affected.
  rig.engine.on_start = nullptr;
  rig.Click(control::kCastButton);
  EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
}

TEST_F(ControllerStatusTest, ReceiverListRebuild) {
  struct Case {
    const char* name;
    std::optional<std::string> remembered;  // "ip raop airplay"
    std::vector<CastDevice> table;
    std::vector<std::string> rows;          // names as shown
    int selected;
    CastState state;
  };
  const CastDevice own = Receiver("This PC", "10.0.0.9", 6000, 6001);
  const Case cases[] = {
      {"nothing remembered", std::nullopt, {kLiving, kStudy}, {"Living room", "Study"}, -1, CastState::kNoReceiver},
      {"the remembered receiver comes first", "10.0.0.3", {kLiving, kStudy}, {"Study", "Living room"}, 0,
       CastState::kIdle},
      {"this PC's own receiver is left out", "10.0.0.3", {own, kStudy}, {"Study"}, 0, CastState::kIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerRig rig;
    if (c.remembered) {
      rig.params.SetRunParamText(kRunParamReceiverIp, *c.remembered);
      rig.params.SetRunParamInt(kRunParamRaopPort, 5001);
      rig.params.SetRunParamInt(kRunParamAirPlayPort, 7001);
    }
    rig.c().OnInitDialog();
    rig.Discover(c.table);
    std::vector<std::string> names;
    for (const ReceiverRow& row : rig.view.rows) names.push_back(row.display_name);
    EXPECT_EQ(names, c.rows);
    EXPECT_EQ(rig.view.selected_row, c.selected);
    EXPECT_EQ(rig.state().cast_state, c.state);
    // The check runs within the search period that OnInitDialog starts, so the receiver view is
    // shown in every case.
    EXPECT_TRUE(rig.view.ReceiverViewShown());
  }
}

TEST_F(ControllerStatusTest, OnlyThisPcsReceiverShowsTheNoReceiverViewAndKeepsTheRows) {
  ControllerRig rig;
  rig.c().OnInitDialog();
  rig.Discover({kLiving});
  rig.Discover({Receiver("This PC", "10.0.0.9", 6000, 6001)});
  EXPECT_FALSE(rig.view.ReceiverViewShown());
  ASSERT_EQ(rig.view.rows.size(), 1u);
  EXPECT_EQ(rig.view.rows[0].display_name, "Living room");
}

// Study is picked from row 1 and cast. A later table that puts Hall first still shows the receiver
// in use at row 0, selected, with the cast going on.
TEST_F(ControllerStatusTest, TheReceiverInUseStaysFirstAcrossChanges) {
  ControllerRig rig;
  rig.c().OnInitDialog();
  rig.Discover({kLiving, kStudy});
  rig.c().OnReceiverRowClicked(1);
  EXPECT_EQ(rig.state().cast_state, CastState::kIdle);  // a choice was made
  rig.Click(control::kCastButton);
  ASSERT_EQ(rig.state().selected.ip, "10.0.0.3");
  rig.Discover({Receiver("Hall", "10.0.0.4", 5002, 7002), kLiving, kStudy});
  EXPECT_EQ(rig.view.rows[0].display_name, "Study");
  EXPECT_EQ(rig.view.selected_row, 0);
  EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
}

// For both modes, a table without the receiver in use ends the cast. The state becomes
// kNoReceiver, the selection is cleared, and the stop call matches the mode.
TEST_F(ControllerStatusTest, ReceiverInUseVanishingEndsTheCast) {
  for (const CastMode mode : {CastMode::kPcScreen, CastMode::kMediaFile}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ControllerRig rig;
    rig.c().OnInitDialog();
    rig.Discover({kLiving, kStudy});
    rig.c().OnReceiverRowClicked(0);
    // The state is set to look as if kLiving is being cast in this mode, without going through the
    // engine.
    rig.c().mutable_state().cast_mode = mode;
    rig.c().mutable_state().cast_state = CastState::kCasting;
    rig.c().mutable_state().selected = {"10.0.0.2", 5000, 7000, 54000};
    rig.engine.ClearCalls();
    rig.Discover({kStudy});
    EXPECT_EQ(rig.state().cast_state, CastState::kNoReceiver);
    EXPECT_EQ(rig.state().selected.ip, "");
    EXPECT_EQ(rig.view.LastMessage(), "与接收端的连接断开，停止投屏");
    EXPECT_EQ(rig.engine.SessionCalls(),
              std::vector<std::string>{mode == CastMode::kMediaFile ? "stopMedia" : "stopVantrel"});
    EXPECT_FALSE(rig.view.Checked(control::kCastButton));
    // Nothing is chosen now: the cast button says so.
    rig.Click(control::kCastButton);
    EXPECT_EQ(rig.view.LastMessage(), "请选择需要投屏的设备");
  }
}

// First, the view shows during the 10000 ms search even with no receivers, then follows whether
// the table is empty. Second, receivers found before the timer keep it shown afterward. Third,
// with no network it stays hidden although the row is listed.
TEST_F(ControllerStatusTest, SearchTimeAndNetworkDecideTheView) {
  {
    ControllerRig rig;
    rig.c().OnInitDialog();
    EXPECT_EQ(rig.view.timers[timer::kSearchDone], 10000);
    EXPECT_TRUE(rig.view.ReceiverViewShown());  // shown for the first 10 seconds even when empty
    ASSERT_TRUE(rig.Fire(timer::kSearchDone));
    EXPECT_FALSE(rig.view.ReceiverViewShown());
    rig.Discover({kLiving});
    EXPECT_TRUE(rig.view.ReceiverViewShown());
    rig.Discover({});
    EXPECT_FALSE(rig.view.ReceiverViewShown());
  }
  {
    ControllerRig rig;
    rig.c().OnInitDialog();
    rig.Discover({kLiving});
    ASSERT_TRUE(rig.Fire(timer::kSearchDone));
    EXPECT_TRUE(rig.view.ReceiverViewShown());
  }
  {
    ControllerRig rig;
    rig.network.connected = false;
    rig.c().OnInitDialog();
    rig.Discover({kLiving});
    EXPECT_FALSE(rig.view.ReceiverViewShown());
    EXPECT_EQ(rig.view.rows.size(), 1u);
  }
}

TEST_F(ControllerStatusTest, NamesCutInsideACharacterAreShownWhole) {
  // 10 three-byte characters and 2 more bytes: the field's 32 bytes end
  // inside the eleventh character.
  std::string name;
  // 11 × 3 = 33 bytes; the 32-byte field keeps 10 whole characters and 2 bytes of the eleventh.
  for (int i = 0; i < 11; ++i) name += "视";
  ControllerRig rig;
  rig.c().OnInitDialog();
  rig.Discover({Receiver(name, "10.0.0.5", 5000, 7000)});
  ASSERT_EQ(rig.view.rows.size(), 1u);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "视";
  // The two stray bytes of the cut character are dropped, so exactly ten characters are shown.
  EXPECT_EQ(rig.view.rows[0].display_name, ten);
  EXPECT_EQ(rig.view.rows[0].ip, "10.0.0.5");
}

// Before any receiver is chosen, clicking cast only shows a message; the button stays unchecked
// and nothing is sent to the engine.
TEST_F(ControllerStatusTest, StatusDisplayBeforeAnyChoice) {
  ControllerRig rig;
  rig.c().OnInitDialog();
  EXPECT_EQ(rig.state().cast_state, CastState::kNoReceiver);
  rig.Click(control::kCastButton);
  EXPECT_EQ(rig.view.messages, std::vector<std::string>{"请选择需要投屏的设备"});
  EXPECT_FALSE(rig.view.Checked(control::kCastButton));
  EXPECT_TRUE(rig.engine.SessionCalls().empty());
}

}  // namespace
}  // namespace vantrel
