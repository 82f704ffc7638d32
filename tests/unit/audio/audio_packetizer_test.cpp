/*
 * Tests the audio send path: AudioPacketizer gathers PCM bytes into whole encoder frames, has each
 * one encoded, and sends it as one datagram with a 12-byte RTP header numbered by RtpClock. The
 * first tests use a fake encoder and a send callback that stores the datagrams. The later tests
 * run the real AacEldEncoder, decode its output with FFmpeg and fit a sine to check that a tone
 * survives. They also check that PcmConverter resamples float mono to 44100 Hz 16-bit stereo.
 */
#include "sender/audio/audio_packetizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sender/audio/audio_input.h"
#include "tests/support/sine_fit.h"

namespace tarnels::audio {
namespace {

// Encodes every frame to 10 bytes holding the frame's first byte, so tests see
// which frame each packet came from.
class FakeEncoder final : public FrameEncoder {
 public:
  size_t FrameBytes() const override { return 1920; }
  // Calls are counted from 1, so the default -1 never ends the stream; the call equal to
  // end_of_stream_at returns end-of-stream with no bytes.
  EncodeResult Encode(std::span<const uint8_t> frame, std::span<uint8_t> out) override {
    ++calls;
    if (calls == end_of_stream_at) return {EncodeResult::Status::kEndOfStream, 0};
    std::fill_n(out.begin(), 10, frame[0]);
    return {EncodeResult::Status::kOk, 10};
  }
  int calls = 0;
  int end_of_stream_at = -1;
};

struct Sent {
  std::vector<std::vector<uint8_t>> datagrams;
  bool fail = false;
};

struct Fixture {
  FakeEncoder encoder;
  RtpClock clock;
  Sent sent;
  // Declared last so that the encoder, clock and stored datagrams it refers to are built first.
  // The callback stores each datagram and reports success unless fail is set.
  AudioPacketizer packetizer{encoder, clock, [this](std::span<const uint8_t> d) {
                               sent.datagrams.emplace_back(d.begin(), d.end());
                               return !sent.fail;
                             }};
};

// The sequence is read big-endian from bytes 2 and 3, the timestamp from bytes 4 to 7.
uint16_t SequenceOf(const std::vector<uint8_t>& d) { return static_cast<uint16_t>(d[2] << 8 | d[3]); }
uint32_t TimestampOf(const std::vector<uint8_t>& d) {
  return static_cast<uint32_t>(d[4]) << 24 | static_cast<uint32_t>(d[5]) << 16 | static_cast<uint32_t>(d[6]) << 8 |
         d[7];
}

TEST(RtpHeader, Layout) {
  const auto header = BuildRtpHeader(0x1234, 0xA1B2C3D4);
  const std::array<uint8_t, 12> expected = {0x80, 0x60, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0};
  EXPECT_EQ(header, expected);
}

TEST(RtpClock, StartsAtOneAnd960AndWrapsTheSequence) {
  RtpClock clock;
  const auto first = clock.Advance();
  EXPECT_EQ(first.sequence, 1);
  EXPECT_EQ(first.timestamp, 960u);
  // After 65535 the sequence wraps to 0. The expected timestamp is computed in 32-bit unsigned
  // arithmetic, so it wraps as the clock's does.
  clock.Reset(65535, 0xFFFFFFF0u);
  const auto wrapped = clock.Advance();
  EXPECT_EQ(wrapped.sequence, 0);
  EXPECT_EQ(wrapped.timestamp, 0xFFFFFFF0u + 480u);  // 32-bit wrap
}

TEST(AudioPacketizer, AccumulatesWholeFrames) {
  Fixture f;
  const std::vector<uint8_t> thousand(1000, 7);
  EXPECT_EQ(f.packetizer.Process(thousand).packets_sent, 0);
  EXPECT_TRUE(f.sent.datagrams.empty());
  // 1000 + 1000 bytes make one 1920-byte frame with 80 bytes left over; its datagram is the
  // 12-byte header plus the fake's 10 bytes.
  EXPECT_EQ(f.packetizer.Process(thousand).packets_sent, 1);
  EXPECT_EQ(f.packetizer.Buffered(), 80u);
  ASSERT_EQ(f.sent.datagrams.size(), 1u);
  EXPECT_EQ(f.sent.datagrams[0].size(), 12u + 10u);
  EXPECT_EQ(SequenceOf(f.sent.datagrams[0]), 1);
  EXPECT_EQ(TimestampOf(f.sent.datagrams[0]), 960u);
}

TEST(AudioPacketizer, TwoFramesGiveConsecutivePackets) {
  Fixture f;
  std::vector<uint8_t> two(3840, 1);
  std::fill(two.begin() + 1920, two.end(), 2);
  EXPECT_EQ(f.packetizer.Process(two).packets_sent, 2);
  ASSERT_EQ(f.sent.datagrams.size(), 2u);
  // Byte 12 is the first payload byte, which the fake copies from the frame's first byte, so it
  // tells the frames apart.
  EXPECT_EQ(f.sent.datagrams[0][12], 1);
  EXPECT_EQ(f.sent.datagrams[1][12], 2);
  EXPECT_EQ(SequenceOf(f.sent.datagrams[1]), SequenceOf(f.sent.datagrams[0]) + 1);
  EXPECT_EQ(TimestampOf(f.sent.datagrams[1]), TimestampOf(f.sent.datagrams[0]) + 480);
  EXPECT_EQ(f.packetizer.Buffered(), 0u);
}

TEST(AudioPacketizer, OversizedPacketsAreDroppedWhole) {
  Fixture f;
  EXPECT_TRUE(f.packetizer.Process(std::vector<uint8_t>(16384, 1)).dropped);
  EXPECT_EQ(f.packetizer.Buffered(), 0u);
  // One that fits alone but not on top of what is buffered is dropped too.
  EXPECT_FALSE(f.packetizer.Process(std::vector<uint8_t>(1000, 1)).dropped);
  // 16384 bytes are already too many on their own. 15385 on top of the 1000 buffered make 16385,
  // so this piece is dropped and the buffer keeps its 1000.
  EXPECT_TRUE(f.packetizer.Process(std::vector<uint8_t>(15385, 1)).dropped);
  EXPECT_EQ(f.packetizer.Buffered(), 1000u);
  EXPECT_TRUE(f.sent.datagrams.empty());
  EXPECT_EQ(f.clock.Advance().sequence, 1);  // nothing was counted
}

TEST(AudioPacketizer, EndOfStreamKeepsTheRemainingFrames) {
  Fixture f;
  f.encoder.end_of_stream_at = 2;
  std::vector<uint8_t> three(3 * 1920, 1);
  std::fill(three.begin() + 1920, three.end(), 2);
  std::fill(three.begin() + 3840, three.end(), 3);
  // Call 1 encodes frame 1 and sends it. Call 2 reports end of stream, so frame 2 yields no packet
  // and the loop stops with frame 3 still buffered.
  EXPECT_EQ(f.packetizer.Process(three).packets_sent, 1);
  EXPECT_EQ(f.packetizer.Buffered(), 1920u);  // the third frame waits
  // The next Process, with only 4 more bytes, encodes the buffered frame 3 on call 3.
  EXPECT_EQ(f.packetizer.Process(std::vector<uint8_t>(4, 9)).packets_sent, 1);
  EXPECT_EQ(f.sent.datagrams.back()[12], 3);
}

TEST(AudioPacketizer, SendFailureIsReported) {
  Fixture f;
  f.sent.fail = true;
  const auto outcome = f.packetizer.Process(std::vector<uint8_t>(1920, 1));
  EXPECT_TRUE(outcome.send_failed);
  // A failed send is not counted as a sent packet.
  EXPECT_EQ(outcome.packets_sent, 0);
}

// Decodes raw AAC-ELD access units with FFmpeg's own decoder, given the ASC.
std::vector<float> DecodeLeftChannel(const std::vector<std::vector<uint8_t>>& units, const std::vector<uint8_t>& asc) {
  const AVCodec* codec = avcodec_find_decoder_by_name("aac");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  // av_mallocz zero-fills the padding that FFmpeg expects after extradata; avcodec_free_context
  // frees it again.
  context->extradata = static_cast<uint8_t*>(av_mallocz(asc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy(asc.begin(), asc.end(), context->extradata);
  context->extradata_size = static_cast<int>(asc.size());
  context->sample_rate = 44100;
  av_channel_layout_default(&context->ch_layout, 2);
  EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<float> left;
  for (const auto& unit : units) {
    av_new_packet(packet, static_cast<int>(unit.size()));
    std::copy(unit.begin(), unit.end(), packet->data);
    if (avcodec_send_packet(context, packet) == 0) {
      while (avcodec_receive_frame(context, frame) == 0) {
        EXPECT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
        // With planar float, data[0] holds the left channel's nb_samples values.
        const float* samples = reinterpret_cast<const float*>(frame->data[0]);  // fltp
        left.insert(left.end(), samples, samples + frame->nb_samples);
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return left;
}

using testsupport::SineSnr;

TEST(AacEldEncoder, SineRoundTripsThroughFfmpegsDecoder) {
  int error = -1;
  auto encoder = AacEldEncoder::Open(error);
  ASSERT_TRUE(encoder) << error;
  // 480 stereo 16-bit samples per frame make 480 × 2 × 2 = 1920 bytes.
  EXPECT_EQ(encoder->FrameLength(), 480u);
  EXPECT_EQ(encoder->FrameBytes(), 1920u);
  EXPECT_EQ(encoder->AudioSpecificConfig(), (std::vector<uint8_t>{0xf8, 0xe8, 0x50, 0x00}));

  std::vector<std::vector<uint8_t>> units;
  RtpClock clock;
  AudioPacketizer packetizer(*encoder, clock, [&](std::span<const uint8_t> d) {
    // The 12-byte RTP header is stripped, leaving the raw access unit.
    units.emplace_back(d.begin() + 12, d.end());
    return true;
  });
  // One second of a 1 kHz tone at half scale, handed over in odd-sized pieces.
  std::vector<int16_t> pcm;
  // Each sample is pushed twice, as the left and right of an interleaved stereo frame.
  for (int i = 0; i < 44100; ++i) {
    const auto v = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
    pcm.push_back(v);
    pcm.push_back(v);
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const size_t total = pcm.size() * 2;
  for (size_t offset = 0; offset < total; offset += 1000)
    packetizer.Process(std::span<const uint8_t>(bytes + offset, std::min<size_t>(1000, total - offset)));
  // 176400 bytes give 91 whole frames of 1920 bytes; the remaining 1680 stay buffered and send
  // nothing.
  EXPECT_EQ(units.size(), total / 1920);
  const std::vector<float> decoded = DecodeLeftChannel(units, encoder->AudioSpecificConfig());
  // 91 units of 480 samples give about 43680 decoded samples.
  ASSERT_GT(decoded.size(), 30000u);
  // Skip the codec's start-up delay.
  const std::vector<float> steady(decoded.begin() + 4800, decoded.end());
  EXPECT_GT(SineSnr(steady, 1000.0, 44100.0), 30.0);
  EXPECT_LT(SineSnr(steady, 1100.0, 44100.0), 3.0);  // the fit really is frequency-selective
}

TEST(PcmConverter, ResamplesFloatMonoTo44100S16Stereo) {
  constexpr int kRate = 48000;
  std::vector<float> mono;
  for (int i = 0; i < kRate; ++i) mono.push_back(0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / kRate)));
  auto converter = PcmConverter::Create(kRate, 1, 3 /* AV_SAMPLE_FMT_FLT */);
  ASSERT_TRUE(converter);
  std::vector<int16_t> out;
  for (size_t offset = 0; offset < mono.size(); offset += 4800) {
    const auto converted = converter->Convert(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(mono.data() + offset), 4800 * sizeof(float)));
    const auto* samples = reinterpret_cast<const int16_t*>(converted.data());
    // converted holds bytes, and halving the size gives the number of int16 values.
    out.insert(out.end(), samples, samples + converted.size() / 2);
  }
  // About 44100 stereo frames per second, both channels equal, tone kept.
  EXPECT_NEAR(static_cast<double>(out.size()) / 2, 44100.0, 100.0);
  std::vector<float> left;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    EXPECT_EQ(out[i], out[i + 1]);
    left.push_back(static_cast<float>(out[i]) / 32768.0f);
  }
  const std::vector<float> steady(left.begin() + 1000, left.end() - 1000);
  EXPECT_GT(SineSnr(steady, 440.0, 44100.0), 40.0);
  // A sample rate of 0 gives no converter.
  EXPECT_FALSE(PcmConverter::Create(0, 2, 1));
}

}  // namespace
}  // namespace tarnels::audio
