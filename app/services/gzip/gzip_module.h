/* The gzip module's eight entry points (plain C linkage, looked up by name).
 *
 * A context decodes (or encodes) one stream. Decompress takes as much input and
 * gives as much output as fit: given an output buffer large enough, one call
 * yields every decoded byte of the input, embedded NULs included; further calls
 * continue where the last one stopped. Results: GZIP_OK (more may follow),
 * GZIP_STREAM_END (the stream is complete; *input_used tells where it ended),
 * or a negative error. */
#ifndef VANTREL_GZIP_MODULE_H
#define VANTREL_GZIP_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  GZIP_OK = 0,
  GZIP_STREAM_END = 1,
  GZIP_ERROR_ARGUMENT = -1,
  GZIP_ERROR_DATA = -2,
  GZIP_ERROR_MEMORY = -3
};

/* Flags of CreateDecompression / CreateCompression. */
enum {
  GZIP_FORMAT_ZLIB = 0, /* zlib wrapper ("deflate" content coding) */
  GZIP_FORMAT_GZIP = 1  /* gzip wrapper ("gzip" content coding) */
};

typedef int32_t (*InitDecompressionFn)(void);
typedef int32_t (*CreateDecompressionFn)(void** context, int32_t flags);
typedef int32_t (*DecompressFn)(void* context, const uint8_t* input, int32_t input_size, uint8_t* output,
                                int32_t output_size, int32_t* input_used, int32_t* output_used);
typedef int32_t (*DestroyDecompressionFn)(void* context);
typedef int32_t (*InitCompressionFn)(void);
typedef int32_t (*CreateCompressionFn)(void** context, int32_t flags);
/* An input_size of 0 finishes the stream; keep calling until GZIP_STREAM_END. */
typedef int32_t (*CompressFn)(void* context, const uint8_t* input, int32_t input_size, uint8_t* output,
                              int32_t output_size, int32_t* input_used, int32_t* output_used, int32_t level);
typedef int32_t (*DestroyCompressionFn)(void* context);

int32_t InitDecompression(void);
int32_t CreateDecompression(void** context, int32_t flags);
int32_t Decompress(void* context, const uint8_t* input, int32_t input_size, uint8_t* output, int32_t output_size,
                   int32_t* input_used, int32_t* output_used);
int32_t DestroyDecompression(void* context);
int32_t InitCompression(void);
int32_t CreateCompression(void** context, int32_t flags);
int32_t Compress(void* context, const uint8_t* input, int32_t input_size, uint8_t* output, int32_t output_size,
                 int32_t* input_used, int32_t* output_used, int32_t level);
int32_t DestroyCompression(void* context);

#ifdef __cplusplus
}
#endif

#endif
