/*
 * Runs posted jobs one at a time on its own thread, or in inline mode at once on the caller's
 * thread. Post appends under the mutex and wakes Run. Stop sets stopped_ so that later posts are
 * dropped, then requests a stop and joins, and Run drains what is left before it returns.
 */
#include "app/controller/command_worker.h"

namespace vantrel {

CommandWorker::CommandWorker(Mode mode) : mode_(mode) {
  if (mode_ == Mode::kThread) thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

CommandWorker::~CommandWorker() { Stop(); }

void CommandWorker::Post(Job job) {
  if (mode_ == Mode::kInline) {
    job();
    return;
  }
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  jobs_.push_back(std::move(job));
  wake_.notify_one();
}

void CommandWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

bool CommandWorker::OnWorkerThread() const {
  return mode_ == Mode::kInline || std::this_thread::get_id() == thread_.get_id();
}

void CommandWorker::Run(const std::stop_token& stop) {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // A stop request ends the loop only once the queue is empty.
      wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
      // The queue can be empty here only when the wait ended because of a stop request.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace vantrel
