// gzip decoding of response bodies through the gzip module (gzip.so), which
// is loaded once at start-up from the program folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/services/http/http_parse.h"

namespace vantrel::services {

inline constexpr const char* kGzipModuleName = "gzip.so";

// Loads program_folder + "/gzip.so" and looks up its eight entry points.
// True when the module and all eight were found; the process keeps the module
// loaded. A later call replaces an earlier module only when it succeeds.
bool LoadGzipLibrary(const std::string& program_folder);
// The same from the running program's folder; called once at start-up.
bool LoadGzipLibrary();

// Decodes a whole gzip body: every decoded byte (embedded NULs included), up
// to max_bytes. nullopt when the module is not loaded, the body is corrupt or
// cut short, or the decoded text would exceed max_bytes.
std::optional<std::string> GunzipText(std::string_view compressed, int64_t max_bytes = kMaxHttpBodyBytes);

}  // namespace vantrel::services
