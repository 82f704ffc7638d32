// The switch between one and two desktops on an X server of the test's own
// (Xvfb), so it may change the screen size freely: the switch back to one
// desktop leaves the screen as it found it.
#include "platform/displays.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

std::string Shell(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// An Xvfb on a display it picks itself, started at its largest size: its
// framebuffer cannot grow beyond the size it starts with.
class PrivateXvfb {
 public:
  PrivateXvfb(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // It writes its display number to the pipe once it accepts clients.
    server_ = test_support::ChildProcess(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        {.quiet_stderr = true, .close_in_child = {fds[0]}});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (server_.started() && !number.empty()) display_ = ":" + number;
  }
  const std::string& display() const { return display_; }

 private:
  test_support::ChildProcess server_;
  std::string display_;
};

std::string Dimensions() {
  const std::string info = Shell("xdpyinfo");
  const size_t at = info.find("dimensions:");
  return at == std::string::npos ? "" : info.substr(at, info.find('\n', at) - at);
}

std::string Describe(const std::vector<platform::Monitor>& monitors) {
  std::string text;
  for (const platform::Monitor& m : monitors)
    text += m.name + " " + std::to_string(m.width) + "x" + std::to_string(m.height) + "+" + std::to_string(m.x) + "+" +
            std::to_string(m.y) + (m.primary ? " primary" : "") + "; ";
  return text;
}

TEST(DisplaysTest, BackToOneDesktopRestoresTheScreenSizeAndTheMonitors) {
  PrivateXvfb x(3840, 1080);
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", x.display().c_str(), 1);
  // One 1920x1080 screen with one monitor, room for the framebuffer to grow.
  Shell("xrandr --fb 1920x1080");
  Shell("xrandr --setmonitor PRIMARY 1920/508x1080/286+0+0 screen");
  const std::string size_before = Dimensions();
  ASSERT_NE(size_before.find("1920x1080 pixels"), std::string::npos) << size_before;
  auto displays = platform::MakeRandrDisplays();
  const std::string monitors_before = Describe(displays->ListMonitors());
  ASSERT_EQ(displays->MonitorCount(), 1);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(displays->Switch(platform::DisplayMode::kExtend));
    EXPECT_EQ(displays->MonitorCount(), 2);
    EXPECT_NE(Dimensions().find("3840x1080 pixels"), std::string::npos) << "the screen grew for the second desktop";
    ASSERT_TRUE(displays->Switch(platform::DisplayMode::kInternal));
    EXPECT_EQ(Dimensions(), size_before) << "the screen stays as wide as two desktops";
    EXPECT_EQ(Describe(displays->ListMonitors()), monitors_before);
  }
}

}  // namespace
