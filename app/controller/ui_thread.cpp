#include "app/controller/ui_thread.h"

namespace vantrel {

// One Invoke from another thread; shared by the waiter and the delivered task.
struct UiThread::PendingCall {
  Task task;
  bool done = false;  // guarded by UiThread::mutex_
};

UiThread::UiThread() : ui_thread_(std::this_thread::get_id()) {}

bool UiThread::Invoke(Task task) {
  if (OnUiThread()) {
    if (closed()) return false;
    task();
    return true;
  }
  auto call = std::make_shared<PendingCall>();
  call->task = std::move(task);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
  }
  Deliver([this, call] {
    // On the UI thread: Close runs here too, so it cannot overlap the task.
    if (closed()) return;
    call->task();
    std::lock_guard lock(mutex_);
    call->done = true;
    released_.notify_all();
  });
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] { return call->done || closed_; });
  return call->done;
}

void UiThread::Post(Task task) {
  if (closed()) return;
  Deliver([this, task = std::move(task)] {
    if (!closed()) task();
  });
}

void UiThread::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  released_.notify_all();
}

bool UiThread::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace vantrel
