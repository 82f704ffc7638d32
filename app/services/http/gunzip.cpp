/*
 * Loads the gzip module at run time with dlopen and resolves its eight entry points into a table.
 * The table is published through a mutex-guarded shared pointer. GunzipText takes a snapshot of
 * that pointer, so a later successful LoadGzipLibrary can swap the table while a decode still uses
 * the old one. Decoding creates a handle owned by an RAII context and calls the module's
 * decompress in a loop over the whole input. Each output chunk is appended until the module
 * reports the end of the stream or a limit or error ends the call.
 */
#include "app/services/http/gunzip.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/services/common/service_log.h"
#include "app/services/gzip/gzip_module.h"
#include "app/services/system/program_folder.h"

namespace vantrel::services {
namespace {

// Entry points resolved by name. A table is published only when all eight were found, and it is
// not changed after publication.
struct GzipEntryPoints {
  DecompressFn decompress = nullptr;
  InitDecompressionFn init_decompression = nullptr;
  CreateDecompressionFn create_decompression = nullptr;
  DestroyDecompressionFn destroy_decompression = nullptr;
  CompressFn compress = nullptr;
  InitCompressionFn init_compression = nullptr;
  CreateCompressionFn create_compression = nullptr;
  DestroyCompressionFn destroy_compression = nullptr;
};

// Written by LoadGzipLibrary, read by every decode; the module is never unloaded.
std::mutex g_gzip_mutex;
std::shared_ptr<const GzipEntryPoints> g_gzip;

// Casts dlsym's result to the typed pointer. A false result stops the && chain in LoadGzipLibrary
// at the first missing name.
template <typename Fn>
bool Lookup(void* module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(module, name));
  return out != nullptr;
}

// Copies the shared pointer under the lock, so the caller keeps its table alive even if a reload
// replaces g_gzip meanwhile.
std::shared_ptr<const GzipEntryPoints> CurrentGzip() {
  std::lock_guard lock(g_gzip_mutex);
  return g_gzip;
}

// Owns one decompression handle and destroys it through the table on every return path of
// GunzipText. The referenced table must outlive the context.
struct DecompressionContext {
  explicit DecompressionContext(const GzipEntryPoints& gzip) : gzip_(gzip) {}
  ~DecompressionContext() {
    if (handle != nullptr) gzip_.destroy_decompression(handle);
  }
  DecompressionContext(const DecompressionContext&) = delete;
  DecompressionContext& operator=(const DecompressionContext&) = delete;
  void* handle = nullptr;

 private:
  const GzipEntryPoints& gzip_;
};

}  // namespace

bool LoadGzipLibrary(const std::string& program_folder) {
  const std::string path = program_folder + "/" + kGzipModuleName;
  // RTLD_NOW resolves the module's own symbols at load time, so an unresolvable dependency fails
  // here rather than on a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    SERVICE_LOG("gzip module not loaded: %s", dlerror());
    return false;
  }
  auto entry = std::make_shared<GzipEntryPoints>();
  const bool all = Lookup(module, "Decompress", entry->decompress) &&
                   Lookup(module, "InitDecompression", entry->init_decompression) &&
                   Lookup(module, "CreateDecompression", entry->create_decompression) &&
                   Lookup(module, "DestroyDecompression", entry->destroy_decompression) &&
                   Lookup(module, "Compress", entry->compress) &&
                   Lookup(module, "InitCompression", entry->init_compression) &&
                   Lookup(module, "CreateCompression", entry->create_compression) &&
                   Lookup(module, "DestroyCompression", entry->destroy_compression);
  if (!all) {
    SERVICE_LOG("gzip module %s lacks an entry point", path.c_str());
    // A module with a missing entry point is closed, and any table published earlier stays in
    // place.
    dlclose(module);
    return false;
  }
  std::lock_guard lock(g_gzip_mutex);
  g_gzip = std::move(entry);
  return true;
}

bool LoadGzipLibrary() { return LoadGzipLibrary(GetProgramFolder()); }

std::optional<std::string> GunzipText(std::string_view compressed, int64_t max_bytes) {
  const std::shared_ptr<const GzipEntryPoints> gzip = CurrentGzip();
  if (!gzip) {
    LogOnce("gzip", "a gzip-encoded body arrived but the gzip module is not loaded");
    return std::nullopt;
  }
  // The module takes int32 lengths, so larger inputs are refused before the casts below.
  if (compressed.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  gzip->init_decompression();
  // Declared after gzip, so it is destroyed first and its handle is released while the table is
  // still held.
  DecompressionContext context(*gzip);
  if (gzip->create_decompression(&context.handle, GZIP_FORMAT_GZIP) != GZIP_OK || context.handle == nullptr)
    return std::nullopt;

  // Ten times the input is the usual ratio for text; the loop asks for more room when needed.
  const size_t room = std::min<size_t>(std::max<size_t>(compressed.size() * 10 + 1, 4096), 1 << 20);
  // For 300 input bytes, 3001 is raised to 4096. For 204800 bytes, 2048001 is clipped to 1048576.
  // Every pass reuses this buffer, and its size always fits int32.
  std::vector<uint8_t> chunk(room);
  std::string decoded;
  const auto* next = reinterpret_cast<const uint8_t*>(compressed.data());
  int32_t left = static_cast<int32_t>(compressed.size());
  while (true) {
    int32_t used = 0;
    int32_t written = 0;
    const int32_t result = gzip->decompress(context.handle, next, left, chunk.data(),
                                            static_cast<int32_t>(chunk.size()), &used, &written);
    // Counts outside the buffers handed to the module are rejected, so the append and the pointer
    // step below stay inside them.
    if (result < 0 || used < 0 || used > left || written < 0 || written > static_cast<int32_t>(chunk.size()))
      return std::nullopt;
    // Checked in 64 bits before appending, so decoded never grows past max_bytes.
    if (static_cast<int64_t>(decoded.size()) + written > max_bytes) return std::nullopt;
    decoded.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(written));
    next += used;
    left -= used;
    // Stream end returns at once; any input after the end of the stream (left above zero) is
    // ignored.
    if (result == GZIP_STREAM_END) return decoded;
    // No progress with input left means a stuck decoder; no input left means the stream was cut.
    if (used == 0 && written == 0) return std::nullopt;
  }
}

}  // namespace vantrel::services
