/*
 * Collects captured PCM in the accumulator, cuts it into encoder-sized frames and sends each
 * encoded frame as one RTP datagram. The header is written in front of the payload in the same
 * buffer. Bytes that do not make a whole frame stay for the next call.
 */
#include "sender/audio/audio_packetizer.h"

#include <cstring>

#include "sender/core/log.h"

namespace tarnels::audio {

AudioPacketizer::AudioPacketizer(FrameEncoder& encoder, RtpClock& clock, SendPacket send)
    : encoder_(encoder), clock_(clock), send_(std::move(send)), frame_bytes_(encoder.FrameBytes()) {}

AudioPacketizer::Outcome AudioPacketizer::Process(std::span<const uint8_t> pcm) {
  Outcome outcome;
  // The check is made against the free space without adding to fill_, so it cannot overflow. For
  // example, with 15000 bytes held, 1920 more exceed the 1384 free, so the packet is dropped and
  // the held bytes stay.
  if (pcm.size() >= kAccumulatorBytes || pcm.size() > kAccumulatorBytes - fill_) {
    Log("[%s][%d] error:audio data is too more...free,isize[%d].", "processAudioPacket", __LINE__,
        static_cast<int>(pcm.size()));
    outcome.dropped = true;
    return outcome;
  }
  std::memcpy(accumulator_.data() + fill_, pcm.data(), pcm.size());
  fill_ += pcm.size();
  if (frame_bytes_ == 0 || frame_bytes_ > kAccumulatorBytes) return outcome;

  // For example, 4000 bytes held with 1920-byte frames give 2 frames and leave 160.
  const size_t frames = fill_ / frame_bytes_;
  size_t consumed = 0;
  for (size_t i = 0; i < frames; ++i) {
    const std::span<const uint8_t> frame(accumulator_.data() + consumed, frame_bytes_);
    consumed += frame_bytes_;
    const EncodeResult encoded =
        encoder_.Encode(frame, std::span<uint8_t>(datagram_.data() + kRtpHeaderBytes, kOutputBytes));
    if (encoded.status == EncodeResult::Status::kEndOfStream) break;
    // A frame that fails or yields nothing is still consumed but advances no clock, so sequence
    // numbers stay without gaps.
    if (encoded.status != EncodeResult::Status::kOk || encoded.size == 0) continue;

    const RtpClock::Stamp stamp = clock_.Advance();
    const auto header = BuildRtpHeader(stamp.sequence, stamp.timestamp);
    std::memcpy(datagram_.data(), header.data(), header.size());
    if (send_(std::span<const uint8_t>(datagram_.data(), kRtpHeaderBytes + encoded.size))) {
      ++outcome.packets_sent;
    } else {
      LogAt("processAudioPacket", __LINE__, "----------fail...");
      outcome.send_failed = true;
    }
  }
  // Frames taken are removed and the remainder moves to the front. Frames
  // left after an end-of-stream code stay for the next packet.
  std::memmove(accumulator_.data(), accumulator_.data() + consumed, fill_ - consumed);
  fill_ -= consumed;
  return outcome;
}

}  // namespace tarnels::audio
