// gzip.so over zlib: one z_stream per context.
#include "app/services/gzip/gzip_module.h"

#include <zlib.h>

#include <memory>

// Each entry point gets C linkage and default visibility, so it can be looked up by name.
#define GZIP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxWindowBits = 15;
constexpr int kGzipWrapper = 16;

// One stream's state. compressing decides whether Decompress or Compress accepts the context; once
// finished is set, later calls return GZIP_STREAM_END without calling zlib.
struct StreamContext {
  z_stream stream{};
  bool compressing = false;
  bool started = false;  // compression: deflateInit2 ran (it needs the level of the first call)
  bool finished = false;
  int32_t flags = GZIP_FORMAT_GZIP;
};

// zlib adds 16 to the window bits for the gzip wrapper: GZIP_FORMAT_GZIP gives 31, and any other
// value gives 15, the zlib wrapper.
int WindowBits(int32_t flags) { return flags == GZIP_FORMAT_GZIP ? kMaxWindowBits + kGzipWrapper : kMaxWindowBits; }

bool ValidBuffers(const uint8_t* input, int32_t input_size, const uint8_t* output, int32_t output_size,
                  const int32_t* input_used, const int32_t* output_used) {
  // A null buffer is allowed only with size 0; both out-parameters are required.
  return input_size >= 0 && output_size >= 0 && (input != nullptr || input_size == 0) &&
         (output != nullptr || output_size == 0) && input_used != nullptr && output_used != nullptr;
}

}  // namespace

// Both initialisers only report success; zlib needs no process-wide set-up.
GZIP_EXPORT int32_t InitDecompression(void) { return GZIP_OK; }
GZIP_EXPORT int32_t InitCompression(void) { return GZIP_OK; }

GZIP_EXPORT int32_t CreateDecompression(void** context, int32_t flags) {
  if (context == nullptr) return GZIP_ERROR_ARGUMENT;
  *context = nullptr;
  auto owned = std::make_unique<StreamContext>();
  owned->flags = flags;
  // On failure the unique_ptr frees the context and *context stays null.
  if (inflateInit2(&owned->stream, WindowBits(flags)) != Z_OK) return GZIP_ERROR_MEMORY;
  *context = owned.release();
  return GZIP_OK;
}

GZIP_EXPORT int32_t DestroyDecompression(void* context) {
  // Taking ownership first frees the context on every return; a null context gives an argument
  // error.
  std::unique_ptr<StreamContext> owned(static_cast<StreamContext*>(context));
  if (!owned) return GZIP_ERROR_ARGUMENT;
  inflateEnd(&owned->stream);
  return GZIP_OK;
}

GZIP_EXPORT int32_t Decompress(void* context, const uint8_t* input, int32_t input_size, uint8_t* output,
                               int32_t output_size, int32_t* input_used, int32_t* output_used) {
  auto* ctx = static_cast<StreamContext*>(context);
  if (ctx == nullptr || ctx->compressing || !ValidBuffers(input, input_size, output, output_size, input_used, output_used))
    return GZIP_ERROR_ARGUMENT;
  *input_used = 0;
  *output_used = 0;
  // Input after the end is left unused and reported as 0 bytes.
  if (ctx->finished) return GZIP_STREAM_END;
  z_stream& zs = ctx->stream;
  zs.next_in = const_cast<Bytef*>(input);
  zs.avail_in = static_cast<uInt>(input_size);
  zs.next_out = output;
  zs.avail_out = static_cast<uInt>(output_size);
  int result = Z_OK;
  // inflate stops early at block boundaries; run it until it can make no more progress.
  while (true) {
    result = inflate(&zs, Z_NO_FLUSH);
    if (result != Z_OK) break;
    // Stops when either buffer is exhausted; the next call continues from the saved z_stream.
    if (zs.avail_in == 0 || zs.avail_out == 0) break;
  }
  *input_used = input_size - static_cast<int32_t>(zs.avail_in);
  *output_used = output_size - static_cast<int32_t>(zs.avail_out);
  switch (result) {
    case Z_OK:
    case Z_BUF_ERROR:  // no progress possible: needs more input or more output room
      return GZIP_OK;
    case Z_STREAM_END:
      // Here *input_used may be below input_size: the remaining bytes follow the stream.
      ctx->finished = true;
      return GZIP_STREAM_END;
    case Z_MEM_ERROR:
      return GZIP_ERROR_MEMORY;
    default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
      return GZIP_ERROR_DATA;
  }
}

// Unlike CreateDecompression, nothing here can fail after the argument check; zlib is set up
// later.
GZIP_EXPORT int32_t CreateCompression(void** context, int32_t flags) {
  if (context == nullptr) return GZIP_ERROR_ARGUMENT;
  auto owned = std::make_unique<StreamContext>();
  owned->compressing = true;
  owned->flags = flags;
  *context = owned.release();
  return GZIP_OK;
}

GZIP_EXPORT int32_t DestroyCompression(void* context) {
  std::unique_ptr<StreamContext> owned(static_cast<StreamContext*>(context));
  if (!owned) return GZIP_ERROR_ARGUMENT;
  // deflateEnd runs only for a stream that deflateInit2 set up; an unused context has nothing to
  // release.
  if (owned->started) deflateEnd(&owned->stream);
  return GZIP_OK;
}

GZIP_EXPORT int32_t Compress(void* context, const uint8_t* input, int32_t input_size, uint8_t* output,
                             int32_t output_size, int32_t* input_used, int32_t* output_used, int32_t level) {
  auto* ctx = static_cast<StreamContext*>(context);
  if (ctx == nullptr || !ctx->compressing || !ValidBuffers(input, input_size, output, output_size, input_used, output_used))
    return GZIP_ERROR_ARGUMENT;
  *input_used = 0;
  *output_used = 0;
  if (ctx->finished) return GZIP_STREAM_END;
  z_stream& zs = ctx->stream;
  if (!ctx->started) {
    // Only the first call's level counts; outside -1..9 (e.g. 12) it becomes
    // Z_DEFAULT_COMPRESSION.
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION) level = Z_DEFAULT_COMPRESSION;
    if (deflateInit2(&zs, level, Z_DEFLATED, WindowBits(ctx->flags), 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return GZIP_ERROR_MEMORY;
    ctx->started = true;
  }
  zs.next_in = const_cast<Bytef*>(input);
  zs.avail_in = static_cast<uInt>(input_size);
  zs.next_out = output;
  zs.avail_out = static_cast<uInt>(output_size);
  // An empty input finishes the stream; while output room runs short zlib returns Z_OK or
  // Z_BUF_ERROR, and the caller repeats with size 0 until GZIP_STREAM_END.
  const int result = deflate(&zs, input_size == 0 ? Z_FINISH : Z_NO_FLUSH);
  *input_used = input_size - static_cast<int32_t>(zs.avail_in);
  *output_used = output_size - static_cast<int32_t>(zs.avail_out);
  if (result == Z_STREAM_END) {
    ctx->finished = true;
    return GZIP_STREAM_END;
  }
  if (result == Z_OK || result == Z_BUF_ERROR) return GZIP_OK;
  return GZIP_ERROR_DATA;
}
