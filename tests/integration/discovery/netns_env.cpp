/*
 * Sets up and tears down two network namespaces, each with its own avahi-daemon, by running the
 * netns-pair and avahi-netns scripts from the source tree as child processes and parsing the words
 * they print. NamespacePair's constructor runs "netns-pair up", then "avahi-netns start" once per
 * namespace, and sets ok_ only if every step printed the expected two words. The destructor stops
 * each daemon whose start printed two words, then always runs "down" with the same prefix. The In*
 * helpers only build argv prefixes; AvahiBrowseNames runs one through RunCapture and parses the
 * result.
 */
#include "netns_env.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

namespace discovery_test {
namespace {

// Undoes the escaping of avahi-browse -p: "\DDD" decimal bytes and "\c".
std::string Unescape(const std::string& text) {
  // Three digits after a backslash are read by stoi as one decimal byte value, so "\046" becomes
  // the single byte 46.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 2])) && std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3)));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      // Any other escaped character is kept without its backslash. A trailing backslash with
      // nothing after it falls through to the last branch and is copied as is.
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on any whitespace. Empty output gives an empty vector, which the size checks below treat
// as a failure.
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

// A command whose Stop result is nonzero gives nullopt, even if it printed output before exiting.
std::optional<std::string> RunCapture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  Child child(argv);
  if (!child.started()) return std::nullopt;
  std::string out = child.ReadAll(timeout);
  if (child.Stop(std::chrono::seconds(5)) != 0) return std::nullopt;
  return out;
}

// Any early return below leaves ok_ false.
NamespacePair::NamespacePair(std::string prefix) : prefix_(std::move(prefix)) {
  // Two test runs at once each get their own namespaces.
  if (const char* tag = std::getenv("VANTREL_RUN_TAG")) prefix_ += tag;
  const auto up = RunCapture({SourceDir() + "/tests/env/netns-pair", "up", prefix_}, std::chrono::seconds(20));
  if (!up) return;
  const auto addresses = Words(*up);
  // Anything other than exactly two words (address of a, then of b) leaves both addresses empty.
  if (addresses.size() != 2) return;
  address_a_ = addresses[0];
  address_b_ = addresses[1];
  const std::string tool = SourceDir() + "/tests/env/avahi-netns";
  const auto started_a = RunCapture({tool, "start", a()}, std::chrono::seconds(20));
  const auto started_b = RunCapture({tool, "start", b()}, std::chrono::seconds(20));
  // Each start prints two words, the avahi pid and the dbus pid. The destructor passes both back
  // to "stop".
  if (started_a) daemon_a_ = Words(*started_a);
  if (started_b) daemon_b_ = Words(*started_b);
  ok_ = daemon_a_.size() == 2 && daemon_b_.size() == 2;
}

// This also runs after a partial setup. Only daemons that recorded two words are stopped, and
// "down" always runs with prefix_, including any run tag.
NamespacePair::~NamespacePair() {
  const std::string tool = SourceDir() + "/tests/env/avahi-netns";
  for (const auto* daemons : {&daemon_a_, &daemon_b_}) {
    if (daemons->size() == 2) RunCapture({tool, "stop", (*daemons)[0], (*daemons)[1]}, std::chrono::seconds(10));
  }
  RunCapture({SourceDir() + "/tests/env/netns-pair", "down", prefix_}, std::chrono::seconds(20));
}

std::vector<std::string> NamespacePair::InDaemonA(std::vector<std::string> argv) const {
  // at(0) throws std::out_of_range if the daemon in a failed to start.
  argv.insert(argv.begin(), {SourceDir() + "/tests/env/avahi-netns", "exec", daemon_a_.at(0)});
  return argv;
}

std::vector<std::string> NamespacePair::InDaemonB(std::vector<std::string> argv) const {
  argv.insert(argv.begin(), {SourceDir() + "/tests/env/avahi-netns", "exec", daemon_b_.at(0)});
  return argv;
}

std::vector<std::string> NamespacePair::InB(std::vector<std::string> argv) const {
  // Runs in namespace b through plain ip netns exec, without going through its daemon.
  argv.insert(argv.begin(), {"ip", "netns", "exec", b()});
  return argv;
}

bool NamespacePair::AddSecondLink() const {
  const std::string subnet = "10.78." + address_a_.substr(6, address_a_.rfind('.') - 6);
  // subnet.substr(6) is the same third octet, so the links are named w5-a and w5-b.
  const std::string link_a = "w" + subnet.substr(6) + "-a", link_b = "w" + subnet.substr(6) + "-b";
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "-n", a(), "link", "add", link_a, "type", "veth", "peer", "name", link_b, "netns", b()},
      {"ip", "-n", a(), "addr", "add", subnet + ".1/24", "dev", link_a},
      {"ip", "-n", b(), "addr", "add", subnet + ".2/24", "dev", link_b},
      {"ip", "-n", a(), "link", "set", link_a, "up", "multicast", "on"},
      {"ip", "-n", b(), "link", "set", link_b, "up", "multicast", "on"},
  };
  // Steps run in order and stop at the first failure. Steps that already succeeded are not undone.
  for (const auto& step : steps) {
    if (!RunCapture(step, std::chrono::seconds(10))) return false;
  }
  return true;
}

bool NamespacePair::EnterA() const {
  // setns with CLONE_NEWNET switches only the calling thread. The descriptor is closed either way,
  // and the thread stays in the namespace after the close.
  const int fd = ::open(("/var/run/netns/" + a()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return entered;
}

std::vector<std::string> AvahiBrowseNames(const NamespacePair& env, const std::string& type) {
  // -p prints ';'-separated lines, -r resolves each service, and -t exits once the listing is
  // complete.
  const auto out = RunCapture(env.InDaemonA({"avahi-browse", "-p", "-r", "-t", type}), std::chrono::seconds(15));
  std::set<std::string> names;
  if (!out) return {};
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    // Only lines starting with "=;" are resolved entries; "+" and "-" lines are skipped.
    if (line.rfind("=;", 0) != 0) continue;  // resolved entries only
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, ';');) fields.push_back(f);
    // Field 2 is the protocol and field 3 the escaped instance name. The set drops the same name
    // seen on several interfaces.
    if (fields.size() > 3 && fields[2] == "IPv4") names.insert(Unescape(fields[3]));
  }
  // The names come back sorted, because they are copied out of a std::set.
  return {names.begin(), names.end()};
}

}  // namespace discovery_test
