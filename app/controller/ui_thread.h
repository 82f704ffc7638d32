// Reaching the UI thread from other threads: the casting engine's status
// callbacks, the command worker and the phone receiver's threads change what
// the window shows only through here.
//
// Invoke runs a task on the UI thread and waits for it ("synchronously"):
// directly when the caller is the UI thread, otherwise by delivering it to
// the UI thread's event loop and blocking until it ran. Close, called on the
// UI thread when the window goes, makes every waiting and later Invoke return
// false at once without running its task, so a thread blocked in Invoke can
// never hold up the UI thread joining it.
//
// The delivery itself is the one thing a toolkit provides (Deliver); the
// bookkeeping here is shared by the Qt implementation and the tests' event loop.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantrel {

class UiThread {
 public:
  using Task = std::function<void()>;

  // The calling thread becomes the UI thread.
  UiThread();
  virtual ~UiThread() = default;
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool OnUiThread() const { return std::this_thread::get_id() == ui_thread_; }

  // Runs task on the UI thread and returns once it has run: true. False when
  // the gate is closed (before or while waiting); the task then never runs.
  bool Invoke(Task task);
  // Queues task for the UI thread without waiting; dropped once closed.
  void Post(Task task);
  // From now on nothing runs through the gate. UI thread only.
  void Close();
  bool closed() const;

 protected:
  // Hands task to the UI thread's event loop, to run there later. May be
  // called on any thread.
  virtual void Deliver(Task task) = 0;

 private:
  struct PendingCall;
  const std::thread::id ui_thread_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::condition_variable released_;
};

}  // namespace vantrel
