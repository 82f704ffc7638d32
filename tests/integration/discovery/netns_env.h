// Test environment for discovery between two network namespaces: the veth
// pair of tests/env/netns-pair, avahi-daemons inside the namespaces
// (tests/env/avahi-netns), child processes with captured output, and moving
// this process into one of the namespaces.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace discovery_test {

// A child process whose stdout is read line by line (WaitForLine); stopped
// with SIGTERM and reaped on destruction.
class Child : public test_support::ChildProcess {
 public:
  explicit Child(const std::vector<std::string>& argv)
      : ChildProcess(argv, {.null_stdin = true, .capture_stdout = true}) {}
};

// Runs argv to completion (bounded by timeout, then killed); its stdout.
std::optional<std::string> RunCapture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Two namespaces PREFIX-a and PREFIX-b with an avahi-daemon in each.
class NamespacePair {
 public:
  explicit NamespacePair(std::string prefix);
  ~NamespacePair();
  bool ok() const { return ok_; }
  std::string a() const { return prefix_ + "-a"; }
  std::string b() const { return prefix_ + "-b"; }
  std::string address_a() const { return address_a_; }
  std::string address_b() const { return address_b_; }
  // argv prefix that runs a command next to the avahi-daemon of namespace a or b.
  std::vector<std::string> InDaemonA(std::vector<std::string> argv) const;
  std::vector<std::string> InDaemonB(std::vector<std::string> argv) const;
  std::vector<std::string> InB(std::vector<std::string> argv) const;
  // Joins a and b by a second veth pair (10.78.N.1 and 10.78.N.2), as a host
  // on one LAN by both Ethernet and Wi-Fi; false on failure.
  bool AddSecondLink() const;
  // Moves the calling thread (and threads it starts later) into namespace a.
  bool EnterA() const;

 private:
  std::string prefix_;
  bool ok_ = false;
  std::string address_a_, address_b_;
  std::vector<std::string> daemon_a_, daemon_b_;  // avahi pid, dbus pid
};

// Instance names that avahi-browse -p -r -t in namespace a currently resolves.
std::vector<std::string> AvahiBrowseNames(const NamespacePair& env, const std::string& type);

std::string SourceDir();
std::string AnnounceTool();
std::string Tarnelcast();

}  // namespace discovery_test
