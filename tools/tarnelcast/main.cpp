// tarnelcast: drives the casting engine from the command line, through the
// same exported C interface the desktop program uses.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "sender/api/tarnels.h"
#include "tools/tarnelcast/command.h"

namespace tarnelcast {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* DescribeStatus(int code) {
  switch (code) {
    case 502: return "the receiver's audio SETUP answer named no port";
    case 503: return "the connection to the receiver was lost; casting ended";
    case 504: return "the in-process DNS-SD responder failed";
    case 505: return "the receiver list changed";
    case 509: return "another sender took the receiver over";
    case 600: return "media loading";
    case 601: return "media playing";
    case 602: return "media paused";
    case 603: return "media stopped";
    case 604: return "media failed to play";
    case 605: return "media finished";
    case 606: return "player exited";
    default: return "unknown status";
  }
}

const char* DescribeStartResult(int result) {
  switch (result) {
    case 0: return "casting";
    case 1: return "already casting in this mode, or the previous session did not end in time";
    case -1: return "the primary screen is not ready (two monitors remain), or the encoder could not be set up";
    case 501: return "the extended screen is not ready (only one monitor)";
    case 101: return "could not connect to the receiver";
    case 307: return "the receiver refused the stream: 461 Unsupported Transport";
    case 506: return "the receiver refused the stream: 453 Not Enough Bandwidth";
    case 102:
      return "the screen could not be captured (the desktop refused to share it, or cannot share this kind of "
             "source; TARNELS_DEBUG=1 shows why)";
    case 105: case 106: case 107: case 108: case 109: case 110: case 111: case 112:
      return "screen capture or video encoder set-up failed";
    case 113: case 114: return "could not write the capture region";
    case TARNELS_NOT_AVAILABLE: return "not available in this build";
    default: return "set-up failed (socket layer or audio encoder error)";
  }
}

void PrintStatus(int code, const GlobalOptions& options) {
  if (options.json) {
    std::fprintf(options.out, "{\"event\":\"status\",\"code\":%d}\n", code);
  } else {
    std::fprintf(options.out, "status %d: %s\n", code, DescribeStatus(code));
  }
  std::fflush(options.out);
}

namespace {

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnelcast [--json] COMMAND [ARGS...]\n\n"
               "Casts this desktop to a receiver on the local network.\n\n"
               "Options:\n"
               "  --json     print one JSON object per line\n"
               "  --help     show this help\n\n"
               "Commands:\n");
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& c : commands) std::fprintf(out, "  %-10s %s\n             %s\n", c.name, c.usage, c.summary);
  std::fprintf(out, "\nSet TARNELS_DEBUG=1 to see the engine's log on stderr.\n");
}

}  // namespace
}  // namespace tarnelcast

int main(int argc, char** argv) {
  using namespace tarnelcast;
  GlobalOptions options;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--help" || arg == "-h") {
      if (args.empty()) {
        PrintHelp(stdout);
        return 0;
      }
      args.push_back(arg);
    } else {
      args.push_back(arg);
    }
  }
  if (args.empty()) {
    PrintHelp(stderr);
    return 2;
  }
  // With --json, standard output carries the JSON lines only: they go to a
  // copy of it, and the process's stdout (where the engine prints its own
  // lines) is pointed at stderr. The copy stays open until the process ends,
  // as standard output would (exit flushes it), so a reader sees its end
  // only once the process is gone.
  if (options.json) {
    std::fflush(stdout);
    const int json_fd = ::dup(STDOUT_FILENO);
    std::FILE* json_out = json_fd >= 0 ? ::fdopen(json_fd, "w") : nullptr;
    if (json_out != nullptr && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
      std::setvbuf(json_out, nullptr, _IOLBF, 0);
      options.out = json_out;
    }
  }
  for (const Command& c : Commands()) {
    if (args[0] == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()), options);
  }
  std::fprintf(stderr, "tarnelcast: unknown command '%s' (see tarnelcast --help)\n", args[0].c_str());
  return 2;
}
