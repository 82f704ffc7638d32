// tarnelcast: drives the casting engine from the command line, through the
// same exported C interface the desktop program uses.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "sender/api/tarnels.h"
#include "sender/core/start_result.h"
#include "sender/core/status.h"
#include "sender/core/text.h"
#include "tools/tarnelcast/command.h"

namespace tarnelcast {

// A function-local static is built on first call, so registrations running during the static
// initialization of other files always find it constructed.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

namespace {

struct Words {
  int code;
  const char* text;
};

// DescribeStatus searches this table. Codes not listed get "unknown status".
constexpr Words kStatusWords[] = {
    {tarnels::kStatusAudioSetupNoPort, "the receiver's audio SETUP answer named no port"},
    {tarnels::kStatusConnectionLost, "the connection to the receiver was lost; casting ended"},
    {tarnels::kStatusResponderFailed, "the in-process DNS-SD responder failed"},
    {tarnels::kStatusReceiversChanged, "the receiver list changed"},
    {tarnels::kStatusOccupied, "another sender took the receiver over"},
    {tarnels::kStatusMediaLoading, "media loading"},
    {tarnels::kStatusMediaPlaying, "media playing"},
    {tarnels::kStatusMediaPaused, "media paused"},
    {tarnels::kStatusMediaStopped, "media stopped"},
    {tarnels::kStatusMediaError, "media failed to play"},
    {tarnels::kStatusMediaCompleted, "media finished"},
    {tarnels::kStatusMediaExited, "player exited"},
};

// Many distinct set-up failures share these two texts.
constexpr const char* kSetUpFailed = "screen capture or video encoder set-up failed";
constexpr const char* kRegionFailed = "could not write the capture region";
constexpr Words kStartWords[] = {
    {tarnels::kStartOk, "casting"},
    {tarnels::kStartBusy, "already casting in this mode, or the previous session did not end in time"},
    {tarnels::kStartPrimaryNotReady,
     "the primary screen is not ready (two monitors remain), or the encoder could not be set up"},
    {tarnels::kStartExtendedNotReady, "the extended screen is not ready (only one monitor)"},
    {tarnels::kStartConnectFailed, "could not connect to the receiver"},
    {tarnels::kStartUnsupportedTransport, "the receiver refused the stream: 461 Unsupported Transport"},
    {tarnels::kStartNotEnoughBandwidth, "the receiver refused the stream: 453 Not Enough Bandwidth"},
    {tarnels::kStartOpenVideoFailed,
     "the screen could not be captured (the desktop refused to share it, or cannot share this kind of "
     "source; TARNELS_DEBUG=1 shows why)"},
    {tarnels::kStartStreamInfoFailed, kSetUpFailed},
    {tarnels::kStartDecoderFailed, kSetUpFailed},
    {tarnels::kStartOutputFormatFailed, kSetUpFailed},
    {tarnels::kStartOutputStreamFailed, kSetUpFailed},
    {tarnels::kStartNoVideoStream, kSetUpFailed},
    {tarnels::kStartFramesFailed, kSetUpFailed},
    {tarnels::kStartNoInputCodec, kSetUpFailed},
    {tarnels::kStartNoOutputCodec, kSetUpFailed},
    {tarnels::kStartRegionKeyFailed, kRegionFailed},
    {tarnels::kStartRegionValueFailed, kRegionFailed},
    {TARNELS_NOT_AVAILABLE, "not available in this build"},
};

// A linear scan that returns the text of the first entry with a matching code, or otherwise.
template <size_t N>
const char* Find(const Words (&table)[N], int code, const char* otherwise) {
  for (const Words& words : table)
    if (words.code == code) return words.text;
  return otherwise;
}

}  // namespace

const char* DescribeStatus(int code) { return Find(kStatusWords, code, "unknown status"); }

const char* DescribeStartResult(int result) {
  // Results outside kStartWords get this fallback text.
  return Find(kStartWords, result, "set-up failed (socket layer or audio encoder error)");
}

std::string LibraryText(const std::string& text) { return tarnels::GbkToUtf8(text); }

void PrintJson(const GlobalOptions& options, const nlohmann::ordered_json& line) {
  // Names cut at a field's end may hold a broken character: it becomes U+FFFD
  // rather than ending the program.
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(options.out, "%s\n", text.c_str());
  std::fflush(options.out);
}

void PrintStatus(int code, const GlobalOptions& options) {
  if (options.json) {
    PrintJson(options, {{"event", "status"}, {"code", code}});
  } else {
    std::fprintf(options.out, "status %d: %s\n", code, DescribeStatus(code));
    std::fflush(options.out);
  }
}

int UsageError(const std::string& command, const std::string& problem) {
  std::fprintf(stderr, "tarnelcast %s: %s\n(see tarnelcast %s --help)\n", command.c_str(), problem.c_str(),
               command.c_str());
  return 2;
}

}  // namespace tarnelcast

int main(int argc, char** argv) {
  using namespace tarnelcast;
  GlobalOptions options;
  CLI::App app("Casts this desktop to a receiver on the local network.", "tarnelcast");
  app.add_flag("--json", options.json, "print one JSON object per line");
  app.footer("Set TARNELS_DEBUG=1 to see the engine's log on stderr.");
  app.require_subcommand(1);

  // Commands are sorted by name because their registration order follows static initialization
  // across files, which the language does not fix. Sorting gives a stable help listing.
  std::vector<Command> commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return std::string_view(a.name) < std::string_view(b.name); });
  // Maps each sub-command to its runner. After parsing, the sub-command that was used selects what
  // runs.
  std::map<const CLI::App*, CommandRun> runs;
  for (const Command& command : commands) {
    CLI::App* sub = app.add_subcommand(command.name, command.summary);
    sub->fallthrough();  // --json may follow the command too
    // define runs before parsing, so every option exists when the command line is read.
    runs[sub] = command.define(*sub);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // The first argument not starting with '-' is taken as the intended command name.
    const auto first_word = std::find_if(argv + 1, argv + argc, [](const char* arg) { return arg[0] != '-'; });
    // With no arguments at all, the full help is printed instead of an error.
    if (argc < 2) {
      std::fputs(app.help().c_str(), stderr);
    } else if (app.get_subcommands().empty() && first_word != argv + argc) {
      std::fprintf(stderr, "tarnelcast: unknown command '%s' (see tarnelcast --help)\n", *first_word);
    } else {
      std::fprintf(stderr, "tarnelcast: %s (see tarnelcast --help)\n", error.what());
    }
    // Parse failures exit 2, the same status as UsageError.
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
    // If dup, fdopen or dup2 fails, options.out stays stdout, and the JSON lines then share it
    // with the engine's lines.
    if (json_out != nullptr && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
      // Line buffering sends each JSON line to the reader as it is written, even through a pipe,
      // where output would otherwise be fully buffered.
      std::setvbuf(json_out, nullptr, _IOLBF, 0);
      options.out = json_out;
    }
  }
  // require_subcommand(1) leaves exactly one sub-command after a successful parse, and its
  // runner's result becomes the exit status.
  for (const CLI::App* sub : app.get_subcommands()) return runs.at(sub)(options);
  return 2;
}
