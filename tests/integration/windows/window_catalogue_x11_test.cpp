// The window catalogue against a real X server with a window manager: windows
// opened by two processes of one program, one minimised, one without a title.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarnels.h"

namespace {

// A running test_window_app; its windows close when the object goes away.
class WindowApp {
 public:
  explicit WindowApp(std::vector<std::string> titles) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      std::vector<char*> argv{const_cast<char*>(TEST_WINDOW_APP)};
      for (auto& t : titles) argv.push_back(t.data());
      argv.push_back(nullptr);
      ::execv(TEST_WINDOW_APP, argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    FILE* out = ::fdopen(from_child[0], "r");
    unsigned long id = 0;
    for (size_t i = 0; i < titles.size() && std::fscanf(out, "%lu", &id) == 1; ++i) ids_.push_back(id);
    std::fclose(out);
  }
  ~WindowApp() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  pid_t pid() const { return pid_; }
  const std::vector<unsigned long>& ids() const { return ids_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::vector<unsigned long> ids_;
};

const WindowsAppInfo* FindProduct(const std::vector<WindowsAppInfo>& apps, const std::string& product) {
  for (const auto& app : apps)
    if (product == app.productName) return &app;
  return nullptr;
}

TEST(WindowCatalogueX11, ListsTitledWindowsOfOneProgramAsOneEntry) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (scripts/with-test-env)";
  WindowApp first({"Alpha one", "Alpha two", "-"});
  WindowApp second({"Alpha three", "Minimised one"});
  ASSERT_EQ(first.ids().size(), 3u);
  ASSERT_EQ(second.ids().size(), 2u);
  const std::string minimise = "xdotool windowminimize --sync " + std::to_string(second.ids()[1]);
  ASSERT_EQ(std::system(minimise.c_str()), 0);

  const std::set<std::string> expected{"Alpha one", "Alpha two", "Alpha three", "Minimised one"};
  std::vector<WindowsAppInfo> apps;
  const WindowsAppInfo* ours = nullptr;
  // The window manager adopts, minimises and restacks windows asynchronously:
  // wait until the list is complete and two readings in a row agree.
  std::vector<std::string> previous_titles;
  for (int attempt = 0; attempt < 100; ++attempt) {
    apps = getWindowsAppInfo();
    ours = FindProduct(apps, "test_window_app");
    if (ours != nullptr && std::set<std::string>(ours->titles.begin(), ours->titles.end()) == expected &&
        ours->titles == previous_titles)
      break;
    if (ours != nullptr) previous_titles = ours->titles;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(std::set<std::string>(ours->titles.begin(), ours->titles.end()), expected);
  EXPECT_EQ(ours->titles.size(), 4u) << "no repeats, no untitled window";
  ASSERT_EQ(ours->windows.size(), ours->titles.size());
  // The entry's process is the one that owns its first window.
  const auto& first_ids = first.ids();
  const bool first_owns = std::find(first_ids.begin(), first_ids.end(), ours->windows[0]) != first_ids.end();
  EXPECT_EQ(ours->processId, static_cast<uint32_t>(first_owns ? first.pid() : second.pid()));

  // The same windows give the same list again.
  const auto again = getWindowsAppInfo();
  const WindowsAppInfo* ours_again = FindProduct(again, "test_window_app");
  ASSERT_NE(ours_again, nullptr);
  EXPECT_EQ(ours_again->titles, ours->titles);
  EXPECT_EQ(ours_again->windows, ours->windows);
}

}  // namespace
