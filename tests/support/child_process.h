// A helper program that a test starts and always stops: started without a
// shell (argv[0] looked up in PATH), its output read line by line when asked,
// waited for with a limit, and ended by SIGTERM first so that it can undo what
// it changed on the shared test services (sound routing, X screen), SIGKILL
// only when it does not end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace test_support {

// How the child's standard streams are set up; -1 keeps the test's own.
struct ChildIo {
  int stdin_from = -1;    // descriptor that becomes the child's stdin
  bool null_stdin = false;
  int stdout_to = -1;     // descriptor that becomes the child's stdout
  bool capture_stdout = false;  // read it with ReadLine / WaitForLine / ReadAll
  bool quiet_stdout = false;
  bool quiet_stderr = false;
  std::vector<int> close_in_child{};  // descriptors the child must not keep
};

class ChildProcess {
 public:
  static constexpr int kStillRunning = -2;
  static constexpr std::chrono::seconds kStopGrace{30};

  ChildProcess() = default;
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildIo& io = {}) {
    if (argv.empty()) return;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int captured[2] = {-1, -1};
    if (io.capture_stdout && ::pipe2(captured, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : io.close_in_child) posix_spawn_file_actions_addclose(&actions, fd);
    if (io.stdin_from >= 0) posix_spawn_file_actions_adddup2(&actions, io.stdin_from, STDIN_FILENO);
    if (io.null_stdin) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (io.stdout_to >= 0) posix_spawn_file_actions_adddup2(&actions, io.stdout_to, STDOUT_FILENO);
    if (io.capture_stdout) posix_spawn_file_actions_adddup2(&actions, captured[1], STDOUT_FILENO);
    if (io.quiet_stdout) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (io.quiet_stderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (io.capture_stdout) {
      ::close(captured[1]);
      output_ = captured[0];
    }
  }
  ~ChildProcess() {
    Stop();
    CloseOutput();
  }
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        output_(std::exchange(other.output_, -1)),
        pending_(std::move(other.pending_)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      Stop();
      CloseOutput();
      pid_ = std::exchange(other.pid_, -1);
      output_ = std::exchange(other.output_, -1);
      pending_ = std::move(other.pending_);
    }
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
  }

  // The exit code once it ended within `limit`; -1 when a signal ended it
  // (or it was never started); kStillRunning when it is still running.
  int WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (done < 0 && errno != EINTR) {
        pid_ = -1;
        return -1;
      }
      if (std::chrono::steady_clock::now() >= deadline) return kStillRunning;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Until it ends, however long that takes.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // SIGTERM (and SIGCONT, for a child the test had stopped), `grace` to end,
  // then SIGKILL. The exit code as WaitFor gives it.
  int Stop(std::chrono::milliseconds grace = kStopGrace) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    const int code = WaitFor(grace);
    if (code != kStillRunning) return code;
    ::kill(pid_, SIGKILL);
    Wait();
    return -1;
  }

  // With capture_stdout: the next line of its output (without the newline);
  // nullopt once the output ended or `limit` passed.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      if (!ReadMore(deadline)) return std::nullopt;
    }
  }
  // Lines until one starts with `prefix`; false when the output ended or `limit` passed first.
  bool WaitForLine(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const std::optional<std::string> line = ReadLine(std::max(left, std::chrono::milliseconds(0)));
      if (!line) return false;
      if (line->rfind(prefix, 0) == 0) return true;
    }
  }
  // With capture_stdout: what it writes until it closes its output or `limit` passes.
  std::string ReadAll(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ReadMore(deadline)) {
    }
    return std::exchange(pending_, {});
  }

 private:
  // Appends what the output has by `deadline`; false at its end or the deadline.
  bool ReadMore(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return false;
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char bytes[1024];
    const ssize_t got = ::read(output_, bytes, sizeof bytes);
    if (got <= 0) return false;
    pending_.append(bytes, static_cast<size_t>(got));
    return true;
  }
  void CloseOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

  pid_t pid_ = -1;
  int output_ = -1;  // read end of the captured stdout
  std::string pending_;  // read but not yet returned
};

}  // namespace test_support
