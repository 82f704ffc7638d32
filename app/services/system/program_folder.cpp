/*
 * Finds the executable's folder through the /proc/self/exe link and picks a folder for writable
 * files. ChooseWritableFolder holds the precedence rule without touching the disk.
 * GetWritableFolder supplies the environment and a write-access test, then makes sure the chosen
 * folder exists. WritableFilePath joins a file name onto that folder.
 */
#include "app/services/system/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantrel {
namespace {

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string GetProgramFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return {};
  return WithoutTrailingSlash(executable.parent_path().string());
}

std::string ChooseWritableFolder(std::string_view override_folder, std::string_view program_folder,
                                 bool program_folder_writable, std::string_view xdg_data_home,
                                 std::string_view home) {
  // The override is taken as given, with no test that it is writable.
  if (!override_folder.empty()) return WithoutTrailingSlash(std::string(override_folder));
  if (!program_folder.empty() && program_folder_writable) return std::string(program_folder);
  // XDG asks to ignore a relative XDG_DATA_HOME.
  if (!xdg_data_home.empty() && xdg_data_home.front() == '/')
    return WithoutTrailingSlash(std::string(xdg_data_home)) + "/vantrel";
  if (!home.empty()) return WithoutTrailingSlash(std::string(home)) + "/.local/share/vantrel";
  return {};
}

std::string GetWritableFolder() {
  const std::string program_folder = GetProgramFolder();
  // access with W_OK checks the process's real user; an empty program folder counts as not
  // writable.
  const bool writable = !program_folder.empty() && ::access(program_folder.c_str(), W_OK) == 0;
  std::string folder = ChooseWritableFolder(EnvText("VANTREL_DATA_DIR"), program_folder, writable,
                                            EnvText("XDG_DATA_HOME"), EnvText("HOME"));
  if (folder.empty()) return {};
  std::error_code error;
  // Errors from creating the folder are ignored; the directory test below decides, so a folder
  // that already exists still counts.
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) return {};
  return folder;
}

std::string WritableFilePath(std::string_view file_name) {
  const std::string folder = GetWritableFolder();
  if (folder.empty()) return {};
  return folder + "/" + std::string(file_name);
}

}  // namespace vantrel
