#include "netns_env.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace discovery_test {
namespace {

pid_t Spawn(const std::vector<std::string>& argv, int* out_fd) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return -1;
  }
  *out_fd = pipe_fds[0];
  return pid;
}

int WaitBounded(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Undoes the escaping of avahi-browse -p: "\DDD" decimal bytes and "\c".
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 2])) && std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3)));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::string SourceDir() { return TARNEL_SOURCE_DIR; }
std::string AnnounceTool() { return TARNEL_ANNOUNCE; }
std::string Tarnelcast() { return TARNELCAST; }

Child::Child(const std::vector<std::string>& argv) { pid_ = Spawn(argv, &out_fd_); }

Child::~Child() {
  Terminate();
  if (out_fd_ >= 0) ::close(out_fd_);
}

bool Child::WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.rfind(prefix, 0) == 0) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_fd_ < 0 || left.count() <= 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[512];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

int Child::Terminate() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const int status = WaitBounded(pid_, std::chrono::seconds(10));
  pid_ = -1;
  return status;
}

std::optional<std::string> RunCapture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  int fd = -1;
  const pid_t pid = Spawn(argv, &fd);
  if (pid < 0) return std::nullopt;
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  ::kill(pid, SIGTERM);
  const int status = WaitBounded(pid, std::chrono::seconds(5));
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

NamespacePair::NamespacePair(std::string prefix) : prefix_(std::move(prefix)) {
  // Two test runs at once each get their own namespaces.
  if (const char* tag = std::getenv("VANTREL_RUN_TAG")) prefix_ += tag;
  const auto up = RunCapture({SourceDir() + "/tests/env/netns-pair", "up", prefix_}, std::chrono::seconds(20));
  if (!up) return;
  const auto addresses = Words(*up);
  if (addresses.size() != 2) return;
  address_a_ = addresses[0];
  address_b_ = addresses[1];
  const std::string tool = SourceDir() + "/tests/env/avahi-netns";
  const auto started_a = RunCapture({tool, "start", a()}, std::chrono::seconds(20));
  const auto started_b = RunCapture({tool, "start", b()}, std::chrono::seconds(20));
  if (started_a) daemon_a_ = Words(*started_a);
  if (started_b) daemon_b_ = Words(*started_b);
  ok_ = daemon_a_.size() == 2 && daemon_b_.size() == 2;
}

NamespacePair::~NamespacePair() {
  const std::string tool = SourceDir() + "/tests/env/avahi-netns";
  for (const auto* daemons : {&daemon_a_, &daemon_b_}) {
    if (daemons->size() == 2) RunCapture({tool, "stop", (*daemons)[0], (*daemons)[1]}, std::chrono::seconds(10));
  }
  RunCapture({SourceDir() + "/tests/env/netns-pair", "down", prefix_}, std::chrono::seconds(20));
}

std::vector<std::string> NamespacePair::InDaemonA(std::vector<std::string> argv) const {
  argv.insert(argv.begin(), {SourceDir() + "/tests/env/avahi-netns", "exec", daemon_a_.at(0)});
  return argv;
}

std::vector<std::string> NamespacePair::InDaemonB(std::vector<std::string> argv) const {
  argv.insert(argv.begin(), {SourceDir() + "/tests/env/avahi-netns", "exec", daemon_b_.at(0)});
  return argv;
}

std::vector<std::string> NamespacePair::InB(std::vector<std::string> argv) const {
  argv.insert(argv.begin(), {"ip", "netns", "exec", b()});
  return argv;
}

bool NamespacePair::AddSecondLink() const {
  const std::string subnet = "10.78." + address_a_.substr(6, address_a_.rfind('.') - 6);
  const std::string link_a = "w" + subnet.substr(6) + "-a", link_b = "w" + subnet.substr(6) + "-b";
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "-n", a(), "link", "add", link_a, "type", "veth", "peer", "name", link_b, "netns", b()},
      {"ip", "-n", a(), "addr", "add", subnet + ".1/24", "dev", link_a},
      {"ip", "-n", b(), "addr", "add", subnet + ".2/24", "dev", link_b},
      {"ip", "-n", a(), "link", "set", link_a, "up", "multicast", "on"},
      {"ip", "-n", b(), "link", "set", link_b, "up", "multicast", "on"},
  };
  for (const auto& step : steps) {
    if (!RunCapture(step, std::chrono::seconds(10))) return false;
  }
  return true;
}

bool NamespacePair::EnterA() const {
  const int fd = ::open(("/var/run/netns/" + a()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return entered;
}

std::vector<std::string> AvahiBrowseNames(const NamespacePair& env, const std::string& type) {
  const auto out = RunCapture(env.InDaemonA({"avahi-browse", "-p", "-r", "-t", type}), std::chrono::seconds(15));
  std::set<std::string> names;
  if (!out) return {};
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("=;", 0) != 0) continue;  // resolved entries only
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, ';');) fields.push_back(f);
    if (fields.size() > 3 && fields[2] == "IPv4") names.insert(Unescape(fields[3]));
  }
  return {names.begin(), names.end()};
}

}  // namespace discovery_test
