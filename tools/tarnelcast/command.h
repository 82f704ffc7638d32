// Sub-command registry of tarnelcast. Each cmd_*.cpp registers itself with
// TARNELCAST_COMMAND, so adding a command touches no shared file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tarnelcast {

// Options shared by every command.
struct GlobalOptions {
  bool json = false;  // one JSON object per line on stdout
  // Where the command's own output goes. With --json it is the original
  // standard output, kept for the JSON lines alone; the engine's own lines
  // (written to the process's stdout) then go to stderr.
  std::FILE* out = stdout;
};

using CommandFn = int (*)(const std::vector<std::string>& args, const GlobalOptions& options);

struct Command {
  const char* name;
  const char* usage;    // one line: arguments
  const char* summary;  // one line: what it does
  CommandFn run;
};

std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command) { Commands().push_back(command); }
};

#define TARNELCAST_COMMAND(name, usage, summary, fn) \
  static ::tarnelcast::CommandRegistration tarnelcast_command_##fn({name, usage, summary, fn})

// JSON string literal of text (quotes and escapes included).
std::string JsonString(const std::string& text);

// Prints one event: as {"event":"status","code":505} with --json, else as text.
void PrintStatus(int code, const GlobalOptions& options);

// Words for a startVantrel result or a status code.
const char* DescribeStartResult(int result);
const char* DescribeStatus(int code);

}  // namespace tarnelcast
