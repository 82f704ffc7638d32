// The one thread on which the controller calls the casting engine, so the
// window never waits for a connect, a stop or a push. Jobs run one at a time
// in the order they were posted, which keeps the engine calls of successive
// commands in the order the user gave them.
//
// Owned by the controller's owner; Stop runs the jobs still queued and joins.
// A job that needs the window goes through UiThread::Invoke, so the UI thread
// must close its gate before it waits in Stop (see ui_thread.h).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantrel {

class CommandWorker {
 public:
  using Job = std::function<void()>;

  enum class Mode {
    kThread,  // jobs run on the worker's own thread
    kInline   // jobs run at once on the posting thread (tests of the controller's logic)
  };

  explicit CommandWorker(Mode mode = Mode::kThread);
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues a job; ignored after Stop.
  void Post(Job job);
  // Runs what is queued, then ends the thread. Idempotent.
  void Stop();
  // True on the worker's own thread (and, inline, always).
  bool OnWorkerThread() const;

 private:
  void Run(const std::stop_token& stop);

  const Mode mode_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;
  bool stopped_ = false;
  std::jthread thread_;  // last: started after the queue exists, joined before it goes
};

}  // namespace vantrel
