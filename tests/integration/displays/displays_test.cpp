// The switch between one and two desktops on an X server of the test's own
// (Xvfb), so it may change the screen size freely: the switch back to one
// desktop leaves the screen as it found it.
#include "platform/displays.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
    const std::string displayfd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", displayfd, "-screen", "0",
                                     screen, "-nolisten",  "tcp",     "-noreset"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (pid_ > 0 && !number.empty()) display_ = ":" + number;
  }
  ~PrivateXvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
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
