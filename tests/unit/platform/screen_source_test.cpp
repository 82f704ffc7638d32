/*
 * Checks three capture helpers, each with a table of rows run through one loop.
 * ChooseScreenBackend picks a capture backend from the session's display variables, its session
 * type and an override, and gives a reason text only when nothing can be captured. PortalSourceFor
 * turns screen, window and region settings into a portal source, given a mask of the sources on
 * offer. AddRowBand keeps a sorted list of row bands, merging bands that overlap or lie within a
 * gap.
 */
#include "platform/screen_source.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ChooseScreenBackend, FollowsTheSessionAndTheOverride) {
  struct Case {
    SessionEnvironment environment;
    ScreenBackend expected;
  };
  // The fields are, in order, the X display, the Wayland display, the session type and an
  // override, as the failure message prints them. A Wayland socket or a "wayland" session type
  // outweighs DISPLAY. A recognised override outweighs both. An unknown override such as "vnc"
  // gives kNone.
  const Case cases[] = {
      {{":0", "", "x11", ""}, ScreenBackend::kX11},
      {{":0", "", "", ""}, ScreenBackend::kX11},
      // A Wayland desktop also sets DISPLAY for Xwayland, which sees only X11 windows.
      {{":0", "wayland-0", "wayland", ""}, ScreenBackend::kPortal},
      {{"", "wayland-1", "", ""}, ScreenBackend::kPortal},
      {{":1", "", "wayland", ""}, ScreenBackend::kPortal},
      {{":0", "wayland-0", "wayland", "x11"}, ScreenBackend::kX11},
      {{":0", "", "x11", "x11grab"}, ScreenBackend::kX11Grab},
      {{":0", "", "x11", "portal"}, ScreenBackend::kPortal},
      {{"", "", "tty", ""}, ScreenBackend::kNone},
      {{":0", "", "x11", "vnc"}, ScreenBackend::kNone},
  };
  for (const Case& c : cases) {
    // The reason is declared inside the loop, so each row starts with an empty one and cannot pass
    // on the reason from an earlier row.
    std::string why;
    EXPECT_EQ(ChooseScreenBackend(c.environment, &why), c.expected)
        << c.environment.display << "|" << c.environment.wayland_display << "|" << c.environment.session_type << "|"
        << c.environment.forced;
    // A reason must be filled exactly when the result is kNone. A chosen backend must leave it
    // empty.
    EXPECT_EQ(why.empty(), c.expected != ScreenBackend::kNone) << "a reason exactly when nothing can be captured";
  }
  // With every variable empty, the reason names both variables that were looked for. Only their
  // presence in the text is checked.
  std::string why;
  ChooseScreenBackend({"", "", "", ""}, &why);
  EXPECT_NE(why.find("$DISPLAY"), std::string::npos) << why;
  EXPECT_NE(why.find("$WAYLAND_DISPLAY"), std::string::npos) << why;
}

TEST(PortalSourceFor, WindowRegionAndScreenKeepTheirMeaning) {
  // Masks of the sources the portal offers. kMonitorOnly offers only the monitor, and kAll offers
  // every source the rows use.
  constexpr uint32_t kMonitorOnly = 1, kAll = 7;
  ScreenCaptureSettings screen;
  ScreenCaptureSettings window;
  window.hwnd_to_track = 0x2a00007;
  ScreenCaptureSettings region;
  // A start offset and a width make a region. A region becomes kVirtual when all sources are
  // offered, and falls back to kMonitor when only the monitor is.
  region.start_x = 1920;
  region.capture_width = 1280;
  ScreenCaptureSettings cleared_window;
  cleared_window.hwnd_to_track = 0;
  struct Case {
    // This is a reference, which is safe only because the settings are locals that outlive the
    // table.
    const ScreenCaptureSettings& settings;
    uint32_t available;
    PortalSource expected;
  };
  const Case cases[] = {
      {screen, kAll, PortalSource::kMonitor},
      {window, kAll, PortalSource::kWindow},
      // Asked for although not offered: the start then fails rather than show the whole screen.
      {window, kMonitorOnly, PortalSource::kWindow},
      {region, kAll, PortalSource::kVirtual},
      {region, kMonitorOnly, PortalSource::kMonitor},
      {cleared_window, kAll, PortalSource::kMonitor},
  };
  for (const Case& c : cases) EXPECT_EQ(PortalSourceFor(c.settings, c.available), c.expected);
  // Different sources must get different restore-token value names. Only these two pairs are
  // compared.
  EXPECT_NE(RestoreTokenValueName(PortalSource::kMonitor), RestoreTokenValueName(PortalSource::kWindow));
  EXPECT_NE(RestoreTokenValueName(PortalSource::kWindow), RestoreTokenValueName(PortalSource::kVirtual));
}

TEST(AddRowBand, MergesOverlappingAndNearBandsAndKeepsThemSorted) {
  struct Case {
    std::vector<RowBand> before;
    RowBand added;
    int gap;
    std::vector<RowBand> after;
  };
  // Rows give the bands before, the band added, the gap and the expected result. A band with top
  // equal to bottom is dropped. For "bridges two", 20 lies 10 rows after 10 and 45 lies 5 rows
  // before 50. Both are within 32, so {0,10}, {20,45} and {50,60} become {0,60}, while {200,210}
  // stays apart.
  const Case cases[] = {
      {{}, {10, 20}, 32, {{10, 20}}},
      {{}, {20, 20}, 32, {}},                                      // empty band
      {{{0, 10}}, {100, 110}, 32, {{0, 10}, {100, 110}}},          // far apart
      {{{100, 110}}, {0, 10}, 32, {{0, 10}, {100, 110}}},          // sorted
      {{{0, 10}}, {30, 40}, 32, {{0, 40}}},                        // within the gap
      {{{0, 10}}, {30, 40}, 0, {{0, 10}, {30, 40}}},               // no gap allowed
      {{{0, 10}, {50, 60}, {200, 210}}, {20, 45}, 32, {{0, 60}, {200, 210}}},  // bridges two
      {{{5, 8}}, {0, 100}, 0, {{0, 100}}},                         // swallows
  };
  for (const Case& c : cases) {
    // The table is const, so each row is copied before AddRowBand changes it.
    std::vector<RowBand> bands = c.before;
    AddRowBand(bands, c.added, c.gap);
    EXPECT_EQ(bands, c.after) << c.added.top << ".." << c.added.bottom;
  }
}

}  // namespace
}  // namespace platform
