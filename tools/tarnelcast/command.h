// Sub-command registry of tarnelcast. Each cmd_*.cpp registers itself with
// TARNELCAST_COMMAND, so adding a command touches no shared file. A command
// declares its options on its own CLI11 sub-command and returns what runs it
// once the command line has been parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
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

// Runs a command whose options have been parsed; returns the exit status.
using CommandRun = std::function<int(const GlobalOptions& options)>;

struct Command {
  const char* name;
  const char* summary;  // one line: what it does
  // Declares the command's options and arguments on command.
  std::function<CommandRun(CLI::App& command)> define;
};

std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command) { Commands().push_back(std::move(command)); }
};

#define TARNELCAST_COMMAND(name, summary, define) \
  static ::tarnelcast::CommandRegistration tarnelcast_command_##define({name, summary, define})

// A usage error found after parsing: the message goes to stderr with the
// command's usage, and the exit status is 2.
int UsageError(const std::string& command, const std::string& problem);

// Prints one JSON object as one line (keys in the order given).
void PrintJson(const GlobalOptions& options, const nlohmann::ordered_json& line);

// Prints one event: as {"event":"status","code":505} with --json, else as text.
void PrintStatus(int code, const GlobalOptions& options);

// Words for a startVantrel result or a status code.
const char* DescribeStartResult(int result);
const char* DescribeStatus(int code);

// A text of the library (ANSI code page) for a UTF-8 terminal.
std::string LibraryText(const std::string& text);

}  // namespace tarnelcast
