// The library's push threads end when the library is unloaded: loads
// libtarnels.so with dlopen, pushes to the reference receiver, unloads.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "receiver/push/push_receiver.h"

namespace {

// Threads of this process whose name is name.
int ThreadsNamed(const std::string& name) {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name == name) ++count;
  }
  ::closedir(tasks);
  return count;
}

TEST(UnloadTest, ReverseThreadsEndWhenTheLibraryIsUnloaded) {
  receiver::push::PushReceiverOptions options;
  options.fetch_media = false;
  options.report_completion = false;
  receiver::push::PushReceiver receiver(options);
  ASSERT_TRUE(receiver.Start());

  void* library = ::dlopen(TARNELS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  using StartMedia = int (*)(const char*, const char*, const char*);
  auto start_media = reinterpret_cast<StartMedia>(::dlsym(library, "startMedia"));
  ASSERT_NE(start_media, nullptr);
  const std::string port = std::to_string(receiver.Port());
  ASSERT_EQ(start_media("127.0.0.1", port.c_str(), "http://127.0.0.1:9/a.mp4"), 0);
  // The thread names itself once it runs; give it a moment to do so.
  for (int i = 0; i < 100 && ThreadsNamed("tarnel-reverse") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ThreadsNamed("tarnel-reverse"), 1);

  ASSERT_EQ(::dlclose(library), 0);
  EXPECT_EQ(ThreadsNamed("tarnel-reverse"), 0);
  // The receiver sees the channel closed.
  EXPECT_TRUE(receiver.WaitUntil([&] { return receiver.OpenReverseChannels() == 0; }, std::chrono::seconds(10)));
}

}  // namespace
