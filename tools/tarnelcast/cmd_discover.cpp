// tarnelcast discover: runs the in-process responder and browsing for a while,
// prints each change of the receiver table as it happens and the final table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sender/api/tarnels.h"
#include "tools/tarnelcast/command.h"

namespace tarnelcast {
namespace {

// Text of a fixed field; a name cut at the field's end may end inside a UTF-8
// character, which is dropped so the output stays valid UTF-8.
template <size_t N>
std::string Field(const char (&field)[N]) {
  std::string text(field, strnlen(field, N));
  size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) {
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && text.size() - (start - 1) < need) text.resize(start - 1);
  }
  return text;
}

struct DiscoverState {
  std::mutex mutex;
  GlobalOptions options;
  std::vector<CastDevice> shown;  // the table as last printed
};

DiscoverState& State() {
  static DiscoverState state;
  return state;
}

std::vector<CastDevice> ReadTable() {
  std::vector<CastDevice> table;
  const int count = getDeviceNum();
  for (int i = 0; i < count; ++i) {
    CastDevice device{};
    if (getCastDevice(i, &device)) table.push_back(device);
  }
  return table;
}

bool SameEntry(const CastDevice& a, const CastDevice& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void PrintDevice(const char* event, const CastDevice& d, const GlobalOptions& options) {
  if (options.json) {
    PrintJson(options, {{"event", event},
                        {"name", Field(d.displayName)},
                        {"ip", Field(d.ip)},
                        {"airplayPort", d.airplayPort},
                        {"raopPort", d.raopPort},
                        {"mirrorPort", d.mirrorPort},
                        {"quentaPort", d.quentaPort}});
  } else {
    std::fprintf(options.out, "%-8s %-32s %-15s airplay=%d raop=%d mirror=%d quenta=%d\n", event,
                 Field(d.displayName).c_str(), Field(d.ip).c_str(), d.airplayPort, d.raopPort, d.mirrorPort,
                 d.quentaPort);
  }
}

bool Contains(const std::vector<CastDevice>& table, const CastDevice& device) {
  for (const CastDevice& d : table) {
    if (SameEntry(d, device)) return true;
  }
  return false;
}

// Runs on the library's browse thread, inside the notice: the table read here
// is exactly the one the notice reports.
void OnStatus(int code) {
  DiscoverState& state = State();
  std::lock_guard lock(state.mutex);
  PrintStatus(code, state.options);
  if (code != TARNELS_STATUS_RECEIVERS_CHANGED) return;
  const std::vector<CastDevice> table = ReadTable();
  for (const CastDevice& d : state.shown) {
    if (!Contains(table, d)) PrintDevice("removed", d, state.options);
  }
  for (const CastDevice& d : table) {
    if (!Contains(state.shown, d)) PrintDevice("added", d, state.options);
  }
  state.shown = table;
  std::fflush(state.options.out);
}

int RunDiscover(double seconds, const GlobalOptions& options) {
  State().options = options;
  if (seconds < 0) seconds = 0;

  addVantrelCallback(OnStatus);
  if (startMDNSService() == 0) {
    std::fprintf(stderr, "tarnelcast: the responder could not be started\n");
    return 1;
  }
  if (serviceBrowse() == 0) {
    std::fprintf(stderr, "tarnelcast: browsing could not be started\n");
    stopMDNSService();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stopMDNSService();

  // Read before taking the print lock: a late notice holds the table lock
  // while it waits for the print lock.
  const std::vector<CastDevice> table = ReadTable();
  DiscoverState& state = State();
  std::lock_guard lock(state.mutex);
  for (const CastDevice& d : table) PrintDevice("device", d, state.options);
  if (state.options.json) {
    PrintJson(options, {{"event", "end"}, {"count", table.size()}});
  } else {
    std::fprintf(options.out, "%zu receiver(s)\n", table.size());
    std::fflush(options.out);
  }
  addVantrelCallback(nullptr);
  return 0;
}

CommandRun DefineDiscover(CLI::App& command) {
  auto seconds = std::make_shared<double>(5);
  command.add_option("--seconds", *seconds, "how long to browse (default 5)");
  return [seconds](const GlobalOptions& options) { return RunDiscover(*seconds, options); };
}

}  // namespace

TARNELCAST_COMMAND("discover", "finds receivers for N seconds (default 5), printing each change and the final list",
                   DefineDiscover);

}  // namespace tarnelcast
