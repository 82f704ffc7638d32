/*
 * Checks the mirror capture path from picture input to H.264. Four PNG frames of changing sizes
 * are written, opened as an image sequence through libavformat and fed through SetUpEncoder and
 * SetUpVideoPath at 640x360. The frame source in resources is then polled, and each frame goes to
 * EncodeFrame, which hands annex B chunks to the output callback. The chunks are decoded, and each
 * picture is scored by luma PSNR against its own pattern and a different one. A second test shows
 * that an audio-only WAV is reported as having no video stream.
 */
#include "sender/mirror/capture_pipeline.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/support/h264_check.h"

namespace tarnels::mirror {
namespace {

namespace fs = std::filesystem;
using testsupport::BlockPattern;
using testsupport::LumaOf;

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 360;
// At 640x360, blocks of 80 pixels make 8 columns and 4.5 rows.
constexpr int kBlock = 80;  // in picture pixels

// The folder is made by mkdtemp in place and removed with everything in it when the object goes
// away.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/pipeline-test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One PNG of width x height showing the block pattern `seed`, drawn so that
// scaled to the picture size it shows blocks of kBlock pixels.
std::vector<uint8_t> EncodePng(int width, int height, uint32_t seed) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  platform::CodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  encoder->time_base = AVRational{1, 30};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return {};
  platform::FramePtr frame(av_frame_alloc());
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_RGB24;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  // Each source pixel is mapped to picture coordinates, so in a 320x180 frame x=10 draws the
  // pattern at 20. Block edges then line up once the frame is scaled to 640x360. Any failure in
  // this function returns an empty vector, which the caller asserts against.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const testsupport::Rgb c = BlockPattern(x * kPictureWidth / width, y * kPictureHeight / height, kBlock, seed);
      // RGB24 packs 3 bytes per pixel, and rows advance by linesize, which can exceed 3 * width.
      uint8_t* p = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + 3 * x;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  platform::PacketPtr packet(av_packet_alloc());
  // One send followed by one receive must produce the whole picture; a failure in either call
  // gives an empty result.
  if (avcodec_send_frame(encoder.get(), frame.get()) < 0 || avcodec_receive_packet(encoder.get(), packet.get()) < 0)
    return {};
  return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

// The reference luma is computed at picture coordinates for a seed, matching what EncodePng drew
// before scaling.
std::function<double(int, int)> Expected(uint32_t seed) {
  return [seed](int x, int y) { return LumaOf(BlockPattern(x, y, kBlock, seed)); };
}

TEST(EncodeFrame, FollowsAFrameSizeThatChangesBetweenPackets) {
  TempDir dir;
  struct Frame {
    int width, height;
    uint32_t seed;
  };
  // The sizes go smaller, larger, equal and back to smaller, so every change must be rescaled to
  // 640x360 between packets.
  const Frame frames[] = {{320, 180, 1}, {1280, 720, 2}, {640, 360, 3}, {320, 180, 4}};
  for (size_t i = 0; i < std::size(frames); ++i) {
    const std::vector<uint8_t> png = EncodePng(frames[i].width, frames[i].height, frames[i].seed);
    ASSERT_FALSE(png.empty());
    std::ofstream(dir.path() / ("frame" + std::to_string(i + 1) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  CaptureResources resources;
  AVFormatContext* input = nullptr;
  // "frame%d.png" makes libavformat read frame1..frame4 in order, which is why the files are
  // numbered i + 1.
  ASSERT_EQ(avformat_open_input(&input, (dir.path() / "frame%d.png").c_str(), nullptr, nullptr), 0);
  resources.video_input.reset(input);
  // The encoder is set up before the video path; the video path is what fills resources.source, as
  // checked below.
  ASSERT_EQ(SetUpEncoder(resources, kPictureWidth, kPictureHeight), kStartOk);
  ASSERT_EQ(SetUpVideoPath(resources, kPictureWidth, kPictureHeight), kStartOk);

  std::vector<std::vector<uint8_t>> chunks;
  VideoOutput output;
  // Each call is recorded as one chunk, and the test expects exactly one chunk per captured frame.
  output.send_encoded = [&](std::span<const uint8_t> annexb) {
    chunks.emplace_back(annexb.begin(), annexb.end());
    return true;
  };
  SessionState state;
  ASSERT_NE(resources.source, nullptr) << "the input became the frame source";
  // The input ends after the last file: a read that fails then pauses.
  for (size_t read = 0; read < 2 * std::size(frames); ++read) {
    // The loop makes twice as many reads as there are frames; reads past the last file must pause
    // rather than report kFailed.
    const platform::FrameWait wait = resources.source->Wait(std::chrono::steady_clock::now());
    ASSERT_NE(wait, platform::FrameWait::kFailed) << resources.source->Error();
    if (wait == platform::FrameWait::kFrame) EncodeFrame(resources, resources.source->Frame(), output, state);
  }
  // state.bvideook must still be true after every frame has been encoded.
  EXPECT_TRUE(state.bvideook);
  ASSERT_EQ(chunks.size(), std::size(frames)) << "one access unit per captured frame";

  const auto pictures = testsupport::DecodeH264(chunks);
  ASSERT_EQ(pictures.size(), std::size(frames));
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].width, kPictureWidth);
    EXPECT_EQ(pictures[i].height, kPictureHeight);
    // Each picture must score above 22 dB against its own pattern and at least 8 dB lower against
    // seed + 100, so a swapped or misordered frame fails as surely as a blurry one.
    const double own = testsupport::LumaPsnr(pictures[i], Expected(frames[i].seed));
    const double other = testsupport::LumaPsnr(pictures[i], Expected(frames[i].seed + 100));
    EXPECT_GT(own, 22.0) << "frame " << i << " " << frames[i].width << "x" << frames[i].height;
    EXPECT_LT(other, own - 8.0) << "frame " << i;
  }
}

TEST(SetUpVideoPath, InputWithoutVideoStreamIsAClearError) {
  TempDir dir;
  // A short silent WAV: an input with one audio stream and no picture.
  const fs::path wav = dir.path() / "silence.wav";
  {
    std::ofstream out(wav, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // This is a 16-bit stereo PCM header at 44100 Hz with a 16-byte fmt chunk, byte rate 44100 * 4
    // and block align 4. The 4 * 4410 data bytes are 4410 frames, a tenth of a second, and the
    // RIFF size is 36 plus the data.
    const uint32_t data_bytes = 4 * 4410;
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    const std::vector<char> silence(data_bytes, 0);
    out.write(silence.data(), data_bytes);
  }
  CaptureResources resources;
  AVFormatContext* input = nullptr;
  ASSERT_EQ(avformat_open_input(&input, wav.c_str(), nullptr, nullptr), 0);
  resources.video_input.reset(input);
  // Without a video stream, no frame source is created.
  EXPECT_EQ(SetUpVideoPath(resources, kPictureWidth, kPictureHeight), kStartNoVideoStream);
  EXPECT_EQ(resources.source, nullptr);
  // Release must also drop the input that the test handed over.
  resources.Release();
  EXPECT_EQ(resources.video_input, nullptr);
}

}  // namespace
}  // namespace tarnels::mirror
