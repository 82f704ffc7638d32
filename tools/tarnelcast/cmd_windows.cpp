// tarnelcast windows: the applications with open windows, as offered for
// single-window casting.
#include <iconv.h>

#include <cstdio>

#include "sender/api/tarnels.h"
#include "tools/tarnelcast/command.h"

namespace tarnelcast {
namespace {

// The catalogue's texts are in the ANSI code page (GBK); the terminal wants UTF-8.
std::string GbkToUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* dst = out.data();
  size_t out_left = out.size();
  const size_t result = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - out_left);
  return out;
}

int RunWindows(const std::vector<std::string>& args, const GlobalOptions& options) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: tarnelcast windows [--json]\n");
    return 2;
  }
  const std::vector<WindowsAppInfo> apps = getWindowsAppInfo();
  for (const WindowsAppInfo& app : apps) {
    const std::string product = GbkToUtf8(app.productName);
    if (options.json) {
      std::fprintf(options.out, "{\"event\":\"app\",\"productName\":%s,\"processId\":%u,\"windows\":[",
                   JsonString(product).c_str(), app.processId);
      for (size_t i = 0; i < app.windows.size(); ++i)
        std::fprintf(options.out, "%s{\"id\":%lu,\"title\":%s}", i ? "," : "", app.windows[i],
                     JsonString(GbkToUtf8(app.titles[i])).c_str());
      std::fprintf(options.out, "]}\n");
    } else {
      std::fprintf(options.out, "%s (pid %u)\n", product.c_str(), app.processId);
      for (size_t i = 0; i < app.windows.size(); ++i)
        std::fprintf(options.out, "  0x%08lx  %s\n", app.windows[i], GbkToUtf8(app.titles[i]).c_str());
    }
  }
  if (apps.empty() && !options.json) std::fprintf(options.out, "no application windows found (is DISPLAY set?)\n");
  return 0;
}

}  // namespace

TARNELCAST_COMMAND("windows", "[--json]", "list the applications with open windows, for casting one window",
                   RunWindows);

}  // namespace tarnelcast
