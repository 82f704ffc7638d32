// tarnelcast windows: the applications with open windows, as offered for
// single-window casting.
#include <cstdio>

#include "sender/api/tarnels.h"
#include "tools/tarnelcast/command.h"

namespace tarnelcast {
namespace {

int RunWindows(const GlobalOptions& options) {
  const std::vector<WindowsAppInfo> apps = getWindowsAppInfo();
  for (const WindowsAppInfo& app : apps) {
    const std::string product = LibraryText(app.productName);
    if (options.json) {
      nlohmann::ordered_json windows = nlohmann::ordered_json::array();
      // Ids and titles are parallel lists paired by index up to the shorter one, so an id with no
      // title is not listed.
      for (size_t i = 0; i < app.windows.size() && i < app.titles.size(); ++i)
        windows.push_back({{"id", app.windows[i]}, {"title", LibraryText(app.titles[i])}});
      PrintJson(options,
                {{"event", "app"}, {"productName", product}, {"processId", app.processId}, {"windows", windows}});
    } else {
      std::fprintf(options.out, "%s (pid %u)\n", product.c_str(), app.processId);
      for (size_t i = 0; i < app.windows.size() && i < app.titles.size(); ++i)
        std::fprintf(options.out, "  0x%08lx  %s\n", app.windows[i], LibraryText(app.titles[i]).c_str());
    }
  }
  // With --json an empty list prints nothing, so a reader sees no lines at all.
  if (apps.empty() && !options.json) std::fprintf(options.out, "no application windows found (is DISPLAY set?)\n");
  return 0;
}

// The command has no options, so the function itself is its runner.
CommandRun DefineWindows(CLI::App&) { return RunWindows; }

}  // namespace

TARNELCAST_COMMAND("windows", "list the applications with open windows, for casting one window", DefineWindows);

}  // namespace tarnelcast
