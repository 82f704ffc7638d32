// Two measurements of the audio path.
//
//   audio_encode_bench encode PCM_FILE SECONDS
//     CPU time to encode SECONDS of s16 44100 Hz stereo PCM (read from
//     PCM_FILE) as AAC-ELD RTP packets through the library's path (480-sample
//     accumulator, FDK AAC, RTP framing), against a plain FDK AAC encode loop
//     with the same settings on the same input (what an FFmpeg build with
//     libfdk_aac would do for "-c:a libfdk_aac -profile:a aac_eld"). Prints
//     "ours_ms_per_s=... plain_fdk_ms_per_s=...".
//
//   audio_encode_bench rate SECONDS
//     Casts the PulseAudio cast sink's monitor to the reference receiver on
//     loopback for SECONDS and prints the packet rate the receiver saw.
#include <fdk-aac/aacenc_lib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/capture_devices.h"
#include "sender/audio/aac_eld_encoder.h"
#include "sender/audio/audio_cast.h"
#include "sender/audio/audio_packetizer.h"
#include "sender/core/cast_device.h"
#include "receiver/raop/raop_receiver.h"

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The library's path: accumulator, encoder, RTP framing (the socket left out).
double EncodeOurs(const std::vector<uint8_t>& pcm, size_t& bytes_out) {
  int error = 0;
  auto encoder = tarnels::audio::AacEldEncoder::Open(error);
  if (!encoder) return -1;
  tarnels::audio::RtpClock clock;
  size_t total = 0;
  tarnels::audio::AudioPacketizer packetizer(*encoder, clock, [&](std::span<const uint8_t> datagram) {
    total += datagram.size();
    return true;
  });
  const double start = ThreadCpuSeconds();
  // 3840-byte pieces: what the capture input delivers with a 3840-byte fragment.
  for (size_t offset = 0; offset < pcm.size(); offset += 3840)
    packetizer.Process(std::span<const uint8_t>(pcm.data() + offset, std::min<size_t>(3840, pcm.size() - offset)));
  const double spent = ThreadCpuSeconds() - start;
  bytes_out = total;
  return spent;
}

// A plain FDK AAC loop with the same settings, straight over the buffer.
double EncodePlainFdk(const std::vector<uint8_t>& pcm, size_t& bytes_out) {
  HANDLE_AACENCODER encoder = nullptr;
  if (aacEncOpen(&encoder, 0, 0) != AACENC_OK) return -1;
  aacEncoder_SetParam(encoder, AACENC_AOT, AOT_ER_AAC_ELD);
  aacEncoder_SetParam(encoder, AACENC_BITRATE, 128000);
  aacEncoder_SetParam(encoder, AACENC_SAMPLERATE, 44100);
  aacEncoder_SetParam(encoder, AACENC_CHANNELMODE, MODE_2);
  aacEncoder_SetParam(encoder, AACENC_AFTERBURNER, 1);
  aacEncoder_SetParam(encoder, AACENC_BITRATEMODE, 0);
  aacEncoder_SetParam(encoder, AACENC_CHANNELORDER, 0);
  aacEncoder_SetParam(encoder, AACENC_TRANSMUX, TT_MP4_RAW);
  aacEncoder_SetParam(encoder, AACENC_SBR_MODE, 0);
  aacEncoder_SetParam(encoder, AACENC_GRANULE_LENGTH, 480);
  aacEncEncode(encoder, nullptr, nullptr, nullptr, nullptr);
  uint8_t out[2048];
  size_t total = 0;
  const double start = ThreadCpuSeconds();
  for (size_t offset = 0; offset + 1920 <= pcm.size(); offset += 1920) {
    void* in_pointer = const_cast<uint8_t*>(pcm.data() + offset);
    INT in_id = IN_AUDIO_DATA, in_size = 1920, in_el = 2;
    void* out_pointer = out;
    INT out_id = OUT_BITSTREAM_DATA, out_size = sizeof out, out_el = 1;
    AACENC_BufDesc in_desc{1, &in_pointer, &in_id, &in_size, &in_el};
    AACENC_BufDesc out_desc{1, &out_pointer, &out_id, &out_size, &out_el};
    AACENC_InArgs in_args{};
    in_args.numInSamples = 960;
    AACENC_OutArgs out_args{};
    if (aacEncEncode(encoder, &in_desc, &out_desc, &in_args, &out_args) == AACENC_OK)
      total += static_cast<size_t>(out_args.numOutBytes);
  }
  const double spent = ThreadCpuSeconds() - start;
  aacEncClose(&encoder);
  bytes_out = total;
  return spent;
}

int Encode(const char* path, double seconds) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> pcm((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (pcm.size() < 1920) return 1;
  // Best of three runs each, interleaved, so both see the same machine load.
  double ours = 1e9, plain = 1e9;
  size_t ours_bytes = 0, plain_bytes = 0;
  for (int run = 0; run < 3; ++run) {
    ours = std::min(ours, EncodeOurs(pcm, ours_bytes));
    plain = std::min(plain, EncodePlainFdk(pcm, plain_bytes));
  }
  std::printf("ours_ms_per_s=%.3f plain_fdk_ms_per_s=%.3f ours_kbit_s=%.1f plain_kbit_s=%.1f\n",
              ours * 1000 / seconds, plain * 1000 / seconds, ours_bytes * 8 / seconds / 1000,
              plain_bytes * 8 / seconds / 1000);
  return 0;
}

int Rate(double seconds) {
  receiver::raop::RaopReceiver receiver({});
  if (!receiver.Start()) return 1;
  const int port = receiver.Listen();
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
  platform::OpenedCaptureDevice opened = platform::OpenCaptureDevice(platform::kAudioCaptureDevice);
  if (!opened.input) return 1;
  std::shared_ptr<AVFormatContext> input(opened.input.release(), platform::InputFormatCloser{});

  tarnels::SessionState state;
  state.bexitsession = false;
  state.iairplaystate = 1;
  tarnels::audio::AudioCarryOver carry;
  tarnels::audio::AudioCast cast(state, carry, {[input] { return input; }, [] { return tarnels::SoundFormat{}; }, {}},
                                 nullptr);
  if (cast.InitEncoder() != 0) return 1;
  tarnels::CastDevice device{};
  tarnels::CopyField(device.ip, "127.0.0.1");
  tarnels::CopyField(device.deviceId, "12345678");
  tarnels::CopyField(device.displayName, "zilo");
  tarnels::CSeqCounter cseq;
  auto control = std::make_shared<tarnels::RtspControl>(std::move(fd), cseq);
  cast.Start(device, control);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  state.bexitsession = true;
  tarnels::audio::SendTeardown(*control, tarnels::audio::PeerOf(device));
  cast.Stop();
  receiver.Stop();
  const auto stats = receiver.Stats();
  std::printf("packets=%llu seconds=%.3f packet_rate=%.4f sequence_breaks=%llu timestamp_breaks=%llu\n",
              static_cast<unsigned long long>(stats.packets), stats.seconds, stats.packets_per_second,
              static_cast<unsigned long long>(stats.sequence_breaks),
              static_cast<unsigned long long>(stats.timestamp_breaks));
  return stats.packets > 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2], std::atof(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "rate") == 0) return Rate(std::atof(argv[2]));
  std::fprintf(stderr, "usage: %s encode PCM_FILE SECONDS | rate SECONDS\n", argv[0]);
  return 2;
}
