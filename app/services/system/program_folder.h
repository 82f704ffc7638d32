// Where the program finds its files.
//
// Read-only resources (skins, the gzip module) sit next to the executable.
// Writable files (logs, "RunPara.cfg", "ReportTmp.rem", "touchfile") go to the
// same folder when the program may write there, else to $XDG_DATA_HOME/vantrel
// (~/.local/share/vantrel when XDG_DATA_HOME is unset). VANTREL_DATA_DIR, when
// set and not empty, names the writable folder outright (tests, portable runs).
// Nothing is cached: every call looks again.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Folder of the running executable, without a trailing slash; empty when it
// cannot be found.
std::string GetProgramFolder();

// Folder for the program's writable files, without a trailing slash; created
// when it does not exist yet. Empty when no folder could be found or made.
std::string GetWritableFolder();

// Full path of a writable file by its name, e.g. WritableFilePath("RunPara.cfg").
std::string WritableFilePath(std::string_view file_name);

// The choice behind GetWritableFolder, without touching the file system:
// override (VANTREL_DATA_DIR) first, then the program folder when writable,
// then xdg_data_home + "/vantrel", then home + "/.local/share/vantrel".
std::string ChooseWritableFolder(std::string_view override_folder, std::string_view program_folder,
                                 bool program_folder_writable, std::string_view xdg_data_home,
                                 std::string_view home);

}  // namespace vantrel
