/*
 * Tests the settings store helpers and SettingsPage against the store the StoreTest fixture
 * provides. The helpers cover a splash flag that counts only as a DWORD, signed coordinates, a
 * capture rate whose 0 is rewritten to 30, and first-run markers that are consumed once.
 * SettingsPage turns stored values into radio selections and pending choices, then writes those
 * choices back on apply. Its phone section is loaded and stored only while expanded. The sender
 * library's GetConfig reads the same store, which ties the page to the picture size the library
 * uses.
 */
#include "app/controller/settings_store.h"

#include <gtest/gtest.h>

#include "app/controller/settings_page.h"
#include "sender/core/config.h"
#include "sender/core/session_state.h"
#include "tests/integration/app/controller_fixture.h"

namespace vantrel {
namespace {

using namespace settings_control;
using platform::RegistryValue;
using testing::StoreTest;

// Records each radio id the page selects, in order, so a test can compare the exact sequence.
class RecordingPage : public SettingsPageView {
 public:
  void SelectRadio(int control_id) override { selected.push_back(control_id); }
  std::vector<int> selected;
};

using SettingsStoreTest = StoreTest;

// ReadSplash gives 1 unless the splash value exists as a DWORD; ClearSplashFlag writes DWORD 0,
// which then reads back as 0.
TEST_F(SettingsStoreTest, SplashReadsOnlyADword) {
  EXPECT_EQ(ReadSplash(), 1);  // key missing
  Store(kSettingsKey, "other", RegistryValue{uint32_t{5}});
  EXPECT_EQ(ReadSplash(), 1);  // value missing
  Store(kSettingsKey, kSplashValue, RegistryValue{std::string("0")});
  EXPECT_EQ(ReadSplash(), 1);  // text instead of a DWORD counts as absent
  ClearSplashFlag();
  EXPECT_EQ(Stored(kSettingsKey, kSplashValue), RegistryValue{uint32_t{0}});
  EXPECT_EQ(ReadSplash(), 0);
}

// The store holds a DWORD, so -1920 must come back with its sign.
TEST_F(SettingsStoreTest, NegativeCoordinatesSurviveTheDwordStore) {
  ASSERT_TRUE(WriteSettingInt(kSettingsKey, kRectLeftValue, -1920));
  EXPECT_EQ(ReadSettingInt(kSettingsKey, kRectLeftValue), -1920);
}

// A missing key gives no result and is not created. A stored 0 is rewritten to 30, other DWORDs
// such as 25 are returned and kept as they are, and a text value is neither used nor changed.
TEST_F(SettingsStoreTest, CaptureRateZeroBecomesThirty) {
  EXPECT_EQ(NormaliseCaptureRate(), std::nullopt);
  EXPECT_FALSE(platform::RegistryKey::Open(kCaptureFilterKey).has_value());  // nothing created

  struct Case {
    RegistryValue stored;
    std::optional<int> result;
    RegistryValue after;
  };
  const Case cases[] = {
      {uint32_t{0}, 30, uint32_t{30}},
      {uint32_t{60}, 60, uint32_t{60}},
      {uint32_t{25}, 25, uint32_t{25}},
      {std::string("0"), std::nullopt, std::string("0")},
  };
  for (const Case& c : cases) {
    Store(kCaptureFilterKey, kMaxFpsValue, c.stored);
    EXPECT_EQ(NormaliseCaptureRate(), c.result);
    EXPECT_EQ(Stored(kCaptureFilterKey, kMaxFpsValue), c.after);
  }
}

// Consuming deletes the marker, so a second call finds nothing; an empty path never counts as a
// marker.
TEST_F(SettingsStoreTest, FirstRunMarkerIsConsumedOnce) {
  const std::string marker = (temp_.path() / "touchfile").string();
  testing::WriteFileBytes(marker, "");
  EXPECT_TRUE(ConsumeFirstRunMarker(marker));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(ConsumeFirstRunMarker(marker));
  EXPECT_FALSE(ConsumeFirstRunMarker(""));
}

// Each FirstRunMarkers holds the user's own marker, the shared program marker and the user's
// record of having seen it. The shared marker counts once per user and stays in place. A reinstall
// that renames a new marker over it counts again, while a marker in the user's own folder counts
// once and is deleted.
TEST_F(SettingsStoreTest, PackagedMarkerCountsOncePerInstallForEachUser) {
  // A system-wide package ships its marker in the program folder, where no
  // user may delete it; each user's writable folder records the one seen.
  const auto program = temp_.path() / "usr/lib/vantrel";
  const auto alice = temp_.path() / "alice";
  const auto bob = temp_.path() / "bob";
  for (const auto& folder : {program, alice, bob}) std::filesystem::create_directories(folder);
  const auto install = [&program] {  // as dpkg does: unpack beside, then rename over
    testing::WriteFileBytes(program / "touchfile.dpkg-new", "");
    std::filesystem::rename(program / "touchfile.dpkg-new", program / "touchfile");
  };
  const auto markers_of = [&program](const std::filesystem::path& user) {
    return FirstRunMarkers{(user / "touchfile").string(), (program / "touchfile").string(),
                           (user / "touchfile.seen").string()};
  };
  EXPECT_FALSE(ConsumeFirstRunMarker(markers_of(alice)));  // nothing installed yet
  install();
  EXPECT_TRUE(ConsumeFirstRunMarker(markers_of(alice)));
  EXPECT_FALSE(ConsumeFirstRunMarker(markers_of(alice)));
  EXPECT_TRUE(ConsumeFirstRunMarker(markers_of(bob)));
  EXPECT_TRUE(std::filesystem::exists(program / "touchfile"));  // left for the other users

  install();  // an upgrade
  EXPECT_TRUE(ConsumeFirstRunMarker(markers_of(alice)));
  EXPECT_FALSE(ConsumeFirstRunMarker(markers_of(alice)));

  // A marker in the user's own folder (a per-user install) counts and goes.
  testing::WriteFileBytes(alice / "touchfile", "");
  EXPECT_TRUE(ConsumeFirstRunMarker(markers_of(alice)));
  EXPECT_FALSE(std::filesystem::exists(alice / "touchfile"));
  EXPECT_FALSE(ConsumeFirstRunMarker(markers_of(alice)));
}

// selected lists the expected radio ids in order. The pending fields are what ApplySettings would
// store, and pc_rate_current is the rate shown in the label.
struct LoadCase {
  const char* name;
  std::vector<std::pair<std::string_view, RegistryValue>> settings;  // settings key; none: key missing
  std::optional<RegistryValue> max_fps;                                // capture filter key
  SettingsPageKind kind;
  bool expanded;
  std::vector<int> selected;
  int pc_size_pending, pc_rate_current, pc_rate_pending, phone_size_pending, phone_rate_pending;
};

// In the PC cases, a size of 7 selects and keeps size 3, a rate of 0 becomes 30, and a size stored
// as text reads as absent, giving size 1. A PC rate of 25 selects no rate radio and leaves pending
// at 60, while current shows 25. In the phone cases, size 0 maps to size 3 and rate 25 selects
// nothing, leaving pending at 1. A collapsed section loads nothing, and an expanded one without
// the key selects size 1 and rate 30.
TEST_F(SettingsStoreTest, LoadSettingsPage) {
  const LoadCase cases[] = {
      {"nothing stored", {}, std::nullopt, SettingsPageKind::kPcToTv, false, {}, 1, 60, 60, 1, 1},
      {"pc page", {{kPcPictureSizeValue, uint32_t{2}}}, uint32_t{30}, SettingsPageKind::kPcToTv, false,
       {kPcSize2, kPcRate30}, 2, 30, 30, 1, 1},
      {"pc size out of range, rate 0", {{kPcPictureSizeValue, uint32_t{7}}}, uint32_t{0},
       SettingsPageKind::kPcToTv, false, {kPcSize3, kPcRate30}, 3, 30, 30, 1, 1},
      {"pc size as text", {{kPcPictureSizeValue, std::string("2")}}, uint32_t{60}, SettingsPageKind::kPcToTv,
       false, {kPcSize1, kPcRate60}, 1, 60, 60, 1, 1},
      {"odd pc rate selects no rate", {{kPcPictureSizeValue, uint32_t{1}}}, uint32_t{25},
       SettingsPageKind::kPcToTv, false, {kPcSize1}, 1, 25, 60, 1, 1},
      {"phone section", {{kPhonePictureSizeValue, uint32_t{2}}, {kPhoneFrameRateValue, uint32_t{60}}}, uint32_t{60},
       SettingsPageKind::kPhoneToPc, true, {kPhoneSize2, kPhoneRate60}, 1, 60, 60, 2, 60},
      {"phone rate 25", {{kPhonePictureSizeValue, uint32_t{0}}, {kPhoneFrameRateValue, uint32_t{25}}}, std::nullopt,
       SettingsPageKind::kPhoneToPc, true, {kPhoneSize3}, 1, 60, 60, 3, 1},
      {"phone section collapsed", {{kPhonePictureSizeValue, uint32_t{2}}}, std::nullopt,
       SettingsPageKind::kPhoneToPc, false, {}, 1, 60, 60, 1, 1},
      {"phone section without the key", {}, std::nullopt, SettingsPageKind::kPhoneToPc, true,
       {kPhoneSize1, kPhoneRate30}, 1, 60, 60, 1, 30},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys are cleared for each case, so one case's values cannot reach the next.
    platform::RegistryKey::DeleteKey(kSettingsKey);
    platform::RegistryKey::DeleteKey(kCaptureFilterKey);
    for (const auto& [name, value] : c.settings) Store(kSettingsKey, name, value);
    if (c.max_fps) Store(kCaptureFilterKey, kMaxFpsValue, *c.max_fps);

    SettingsPage page;
    page.kind = c.kind;
    page.phone_expanded = c.expanded;
    RecordingPage view;
    page.LoadSettingsPage(view);
    EXPECT_EQ(view.selected, c.selected);
    EXPECT_EQ(page.pc_size.pending, c.pc_size_pending);
    EXPECT_EQ(page.pc_rate.current, c.pc_rate_current);
    EXPECT_EQ(page.pc_rate.pending, c.pc_rate_pending);
    EXPECT_EQ(page.phone_size.pending, c.phone_size_pending);
    EXPECT_EQ(page.phone_rate.pending, c.phone_rate_pending);
    // The label shows the current PC rate, not the pending one: 25 in the odd-rate case.
    EXPECT_EQ(page.RateLabel(), "最大帧率 (" + std::to_string(c.pc_rate_current) + ")");
  }
}

// Choose returns true for radio ids and false for kApply, which is not recorded. Applying the PC
// page stores size 3 and rate 30 and never calls the phone callback. GetConfig then reports size 3
// with width 1920, and height 720 after size 2, so the library sees each apply. ApplySettings
// accepts nullptr when no callback is wanted.
TEST_F(SettingsStoreTest, ApplyPcPageFeedsTheLibrarySetting) {
  SettingsPage page;
  RecordingPage view;
  EXPECT_TRUE(page.Choose(kPcSize3, view));
  EXPECT_TRUE(page.Choose(kPcRate30, view));
  EXPECT_FALSE(page.Choose(kApply, view));
  EXPECT_EQ(view.selected, (std::vector<int>{kPcSize3, kPcRate30}));

  int phone_calls = 0;
  page.ApplySettings([&](int, int) { ++phone_calls; });
  EXPECT_EQ(phone_calls, 0);
  EXPECT_EQ(Stored(kSettingsKey, kPcPictureSizeValue), RegistryValue{uint32_t{3}});
  EXPECT_EQ(Stored(kCaptureFilterKey, kMaxFpsValue), RegistryValue{uint32_t{30}});

  // The sender library reads the same store.
  tarnels::PictureSettings picture;
  EXPECT_EQ(tarnels::GetConfig(picture), 3);
  EXPECT_EQ(picture.iairplaywidth.load(), 1920);
  page.Choose(kPcSize2, view);
  page.ApplySettings(nullptr);
  EXPECT_EQ(tarnels::GetConfig(picture), 2);
  EXPECT_EQ(picture.iairplayheight.load(), 720);
}

// Phone choices are stored only while the section is expanded; while collapsed, not even the
// settings key is created. Once expanded, the callback gets a single call, (1, 2), carrying the
// size but not the rate, and the PC size stays unwritten. On the about page, applying stores
// nothing, so size 2 remains.
TEST_F(SettingsStoreTest, ApplyPhoneSectionOnlyWhileExpanded) {
  SettingsPage page;
  page.kind = SettingsPageKind::kPhoneToPc;
  RecordingPage view;
  page.Choose(kPhoneSize2, view);
  page.Choose(kPhoneRate60, view);
  std::vector<std::pair<int, int>> config_calls;
  const auto record = [&](int what, int value) { config_calls.emplace_back(what, value); };

  page.ApplySettings(record);  // collapsed: nothing
  EXPECT_FALSE(platform::RegistryKey::Open(kSettingsKey).has_value());

  page.phone_expanded = true;
  page.ApplySettings(record);
  EXPECT_EQ(Stored(kSettingsKey, kPhonePictureSizeValue), RegistryValue{uint32_t{2}});
  EXPECT_EQ(Stored(kSettingsKey, kPhoneFrameRateValue), RegistryValue{uint32_t{60}});
  EXPECT_EQ(config_calls, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_FALSE(Stored(kSettingsKey, kPcPictureSizeValue).has_value());

  // Question and about pages store nothing.
  page.kind = SettingsPageKind::kAboutUs;
  page.Choose(kPhoneSize3, view);
  page.ApplySettings(record);
  EXPECT_EQ(Stored(kSettingsKey, kPhonePictureSizeValue), RegistryValue{uint32_t{2}});
}

// Loading a collapsed phone section selects nothing; expanding it then selects the stored size 3
// and rate 30.
TEST_F(SettingsStoreTest, ExpandingThePhoneSectionShowsItsChoices) {
  Store(kSettingsKey, kPhonePictureSizeValue, RegistryValue{uint32_t{3}});
  Store(kSettingsKey, kPhoneFrameRateValue, RegistryValue{uint32_t{30}});
  SettingsPage page;
  page.kind = SettingsPageKind::kPhoneToPc;
  RecordingPage view;
  page.LoadSettingsPage(view);
  EXPECT_TRUE(view.selected.empty());
  page.ExpandPhoneSection(view);
  EXPECT_EQ(view.selected, (std::vector<int>{kPhoneSize3, kPhoneRate30}));
  page.CollapsePhoneSection();
  page.ApplySettings(nullptr);  // collapsed again: the section's values are not stored
  page.OnDialogDestroyed();
  // After the dialog is destroyed, the section reads as collapsed.
  EXPECT_FALSE(page.phone_expanded);
}

// A stored 25 has no radio, and applying without a choice keeps 25 rather than writing the start
// value; only an explicit choice of 30 replaces it.
TEST_F(SettingsStoreTest, OddPhoneRateIsNotReplacedByTheStartValue) {
  Store(kSettingsKey, kPhoneFrameRateValue, RegistryValue{uint32_t{25}});
  SettingsPage page;
  page.kind = SettingsPageKind::kPhoneToPc;
  page.phone_expanded = true;
  RecordingPage view;
  page.LoadSettingsPage(view);
  page.ApplySettings(nullptr);
  EXPECT_EQ(Stored(kSettingsKey, kPhoneFrameRateValue), RegistryValue{uint32_t{25}});
  page.Choose(kPhoneRate30, view);
  page.ApplySettings(nullptr);
  EXPECT_EQ(Stored(kSettingsKey, kPhoneFrameRateValue), RegistryValue{uint32_t{30}});
}

// On the phone page a DWORD of 3 gives 1920x1080, 2 gives 1280x720 and any other DWORD gives 0x0.
// A text value, the PC page or a missing value leaves the size untouched.
TEST_F(SettingsStoreTest, ReceiverResolutionFromPixel) {
  struct Case {
    std::optional<RegistryValue> pixel;
    SettingsPageKind kind;
    ReceiverPictureSize size;
  };
  // An unusual size shows whether LoadReceiverResolution left the field alone.
  const ReceiverPictureSize kept{11, 22};
  const Case cases[] = {
      {uint32_t{3}, SettingsPageKind::kPhoneToPc, {1920, 1080}},
      {uint32_t{2}, SettingsPageKind::kPhoneToPc, {1280, 720}},
      {uint32_t{1}, SettingsPageKind::kPhoneToPc, {0, 0}},
      {uint32_t{0}, SettingsPageKind::kPhoneToPc, {0, 0}},
      {uint32_t{7}, SettingsPageKind::kPhoneToPc, {0, 0}},
      {std::string("3"), SettingsPageKind::kPhoneToPc, kept},
      {uint32_t{3}, SettingsPageKind::kPcToTv, kept},
      {std::nullopt, SettingsPageKind::kPhoneToPc, kept},
  };
  for (const Case& c : cases) {
    platform::RegistryKey::DeleteKey(kSettingsKey);
    if (c.pixel) Store(kSettingsKey, kPhonePictureSizeValue, *c.pixel);
    SettingsPage page;
    page.kind = c.kind;
    page.receiver_size = kept;
    page.LoadReceiverResolution();
    // The expected width identifies the failing case in the message.
    EXPECT_EQ(page.receiver_size, c.size) << c.size.width;
  }
  // A new page starts at 0x0.
  EXPECT_EQ(SettingsPage().receiver_size, (ReceiverPictureSize{0, 0}));
}

}  // namespace
}  // namespace vantrel
