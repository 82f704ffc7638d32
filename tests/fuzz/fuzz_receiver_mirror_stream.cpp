// The reference receiver's readers of a sender's mirroring stream: the
// stream set-up property list, the 128-byte packet header, the codec data
// record and the length-prefixed video payload. None may read out of bounds
// or loop without end, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sender/core/socket_io.h"
#include "receiver/mirror/bplist_reader.h"
#include "receiver/mirror/stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)receiver::mirror::ReadBinaryPlist(bytes);
  (void)receiver::mirror::ParseCodecRecord(bytes);
  (void)receiver::mirror::ParseVideoPayload(bytes);
  if (size >= receiver::mirror::kHeaderSize) {
    const std::span<const uint8_t, receiver::mirror::kHeaderSize> header(data, receiver::mirror::kHeaderSize);
    (void)receiver::mirror::CheckPacketHeader(header, 1920, 1080, uint64_t{1} << 40);
  }
  // The sender's reading of the receiver's answers.
  (void)tarnels::CompleteMessageLength(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
