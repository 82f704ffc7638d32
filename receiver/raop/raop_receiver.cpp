/*
 * Plays the receiving end of an RTSP audio session. Connections accepted by Listen get ServeLoop
 * threads, which cut requests with CompleteRequestLength, parse them with ParseRequest and reply
 * through Answer; Answer records each request, tracks volume and notes the first TEARDOWN. Start
 * binds a UDP socket whose ReceiveRtp thread parses RTP datagrams, decodes them with the
 * FFmpeg-based Decoder and folds them into stats and a bounded sound buffer in OnPacket. mutex_
 * guards the records; threads_mutex_ guards threads_ and stopped_, so Stop can collect and join
 * every thread before writing the optional WAV file.
 */
#include "receiver/raop/raop_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/tcp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace receiver::raop {
namespace {

// Poll timeout for every loop, bounding how long each takes to see a stop request.
constexpr int kPollStepMs = 100;
// Expected RTP timestamp step between consecutive packets, used to count timestamp_breaks.
constexpr uint32_t kSamplesPerPacket = 480;

// Compares seconds first, then nanoseconds; equal times are not later.
bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}
// AudioSpecificConfig of AAC-ELD, 44100 Hz, stereo, 480-sample frames.
constexpr uint8_t kAacEldConfig[] = {0xf8, 0xe8, 0x50, 0x00};

// Also drops a trailing CR, so a header value cut at LF alone still compares cleanly.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Accepts only plain digits after trimming; a sign or any other character gives nullopt. A value
// that passes limit returns limit, so "99999" with limit 1000 gives 1000.
std::optional<long> Decimal(std::string_view text, long limit) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return limit;
  }
  return value;
}

// Value of a header in the head (before the empty line), case-insensitive name.
std::optional<std::string_view> Header(std::string_view head, std::string_view name) {
  // Starts after the first CRLF to skip the request line, then splits each later line at its first
  // colon; for "SETUP x RTSP/1.0\r\nCSeq: 3", "CSeq" gives "3".
  size_t position = head.find("\r\n");
  while (position != std::string_view::npos && position + 2 < head.size()) {
    const size_t start = position + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoringCase(Trim(line.substr(0, colon)), name))
      return Trim(line.substr(colon + 1));
    position = end;
  }
  return std::nullopt;
}

}  // namespace

// Needs the 12-byte fixed header and version 2 in the top two bits. The payload starts after the
// CSRC list (low four bits count 4-byte entries) and, when the X bit is set, after an extension
// whose bytes 2-3 give its length in 4-byte words. With padding, the last byte gives the count
// including itself.
std::optional<RtpPacket> ParseRtp(std::span<const uint8_t> datagram) {
  if (datagram.size() < 12 || (datagram[0] >> 6) != 2) return std::nullopt;
  RtpPacket packet;
  packet.marker = (datagram[1] & 0x80) != 0;
  packet.payload_type = datagram[1] & 0x7f;
  packet.sequence = static_cast<uint16_t>(datagram[2] << 8 | datagram[3]);
  packet.timestamp = static_cast<uint32_t>(datagram[4]) << 24 | static_cast<uint32_t>(datagram[5]) << 16 |
                     static_cast<uint32_t>(datagram[6]) << 8 | datagram[7];
  packet.ssrc = static_cast<uint32_t>(datagram[8]) << 24 | static_cast<uint32_t>(datagram[9]) << 16 |
                static_cast<uint32_t>(datagram[10]) << 8 | datagram[11];
  // First byte 0x82 means version 2 with two CSRCs, so the payload starts at 20.
  size_t offset = 12 + 4 * static_cast<size_t>(datagram[0] & 0x0f);
  if (offset > datagram.size()) return std::nullopt;
  if (datagram[0] & 0x10) {  // header extension
    if (offset + 4 > datagram.size()) return std::nullopt;
    // An extension length of 1 adds 4 + 4 = 8 bytes.
    offset += 4 + 4 * static_cast<size_t>(datagram[offset + 2] << 8 | datagram[offset + 3]);
    if (offset > datagram.size()) return std::nullopt;
  }
  size_t end = datagram.size();
  if (datagram[0] & 0x20) {  // padding
    const size_t padding = datagram[end - 1];
    // A zero count or one longer than the payload rejects the datagram.
    if (padding == 0 || padding > end - offset) return std::nullopt;
    end -= padding;
  }
  packet.payload = datagram.subspan(offset, end - offset);
  return packet;
}

// Returns the length of the next whole request, or nullopt to wait for more bytes. A 60-byte head
// (empty line included) with Content-Length 20 gives 80 once 80 bytes are buffered. An unparsable
// length counts as 0, and every length is capped at kMaxRequestBytes.
std::optional<size_t> CompleteRequestLength(std::string_view buffer) {
  const size_t head_end = buffer.find("\r\n\r\n");
  if (head_end == std::string_view::npos) {
    if (buffer.size() >= kMaxRequestBytes) return kMaxRequestBytes;  // no end in sight: take what fits
    return std::nullopt;
  }
  const size_t head_length = head_end + 4;
  long body = 0;
  if (const auto length = Header(buffer.substr(0, head_end), "Content-Length"))
    body = Decimal(*length, static_cast<long>(kMaxRequestBytes)).value_or(0);
  const size_t total = std::min(head_length + static_cast<size_t>(body), kMaxRequestBytes);
  if (buffer.size() < total) return std::nullopt;
  return total;
}

// The request line must contain two spaces; method and URI are its first two words. CSeq is kept
// only when it is plain digits. The body is everything after the empty line, and text keeps the
// whole message.
std::optional<RtspRequest> ParseRequest(std::string_view text) {
  const size_t line_end = text.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, line_end);
  const size_t first_space = line.find(' ');
  const size_t second_space = first_space == line.npos ? line.npos : line.find(' ', first_space + 1);
  if (first_space == line.npos || second_space == line.npos) return std::nullopt;
  RtspRequest request;
  request.method = std::string(line.substr(0, first_space));
  request.uri = std::string(line.substr(first_space + 1, second_space - first_space - 1));
  const size_t head_end = text.find("\r\n\r\n");
  const std::string_view head = text.substr(0, head_end == text.npos ? text.size() : head_end);
  if (const auto cseq = Header(head, "CSeq")) {
    if (const auto value = Decimal(*cseq, 1'000'000'000)) request.cseq = static_cast<int>(*value);
  }
  if (head_end != text.npos) request.body = std::string(text.substr(head_end + 4));
  request.text = std::string(text);
  return request;
}

// FFmpeg's native AAC decoder on raw AAC-ELD access units.
class RaopReceiver::Decoder {
 public:
  // Opens the decoder with the fixed config, 44100 Hz and two channels. Extradata gets FFmpeg's
  // required zeroed padding and is freed with the context. Any failed allocation or open leaves
  // ready_ false, and then Decode refuses every unit.
  Decoder() {
    const AVCodec* codec = avcodec_find_decoder_by_name("aac");
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) return;
    context_->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kAacEldConfig + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context_->extradata == nullptr) return;
    std::memcpy(context_->extradata, kAacEldConfig, sizeof kAacEldConfig);
    context_->extradata_size = sizeof kAacEldConfig;
    context_->sample_rate = 44100;
    av_channel_layout_default(&context_->ch_layout, 2);
    ready_ = avcodec_open2(context_, codec, nullptr) == 0;
  }
  ~Decoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Decodes one access unit, appending interleaved stereo floats to out.
  bool Decode(std::span<const uint8_t> unit, std::vector<float>& out) {
    // The unit is copied into a fresh packet buffer and unreferenced right after sending, since
    // FFmpeg leaves the packet owned by the caller.
    if (!ready_ || unit.empty()) return false;
    if (av_new_packet(packet_, static_cast<int>(unit.size())) < 0) return false;
    std::memcpy(packet_->data, unit.data(), unit.size());
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0) return false;
    // Drains every frame the decoder has ready after this unit.
    while (avcodec_receive_frame(context_, frame_) == 0) {
      const int channels = frame_->ch_layout.nb_channels;
      // Only planar float frames are used; frames in any other format are skipped.
      if (frame_->format != AV_SAMPLE_FMT_FLTP || channels < 1) continue;
      for (int i = 0; i < frame_->nb_samples; ++i) {
        // Always writes two samples per frame; a mono frame has min(c, 0) = 0, so its one channel
        // fills both sides.
        for (int c = 0; c < 2; ++c)
          out.push_back(reinterpret_cast<const float*>(frame_->data[std::min(c, channels - 1)])[i]);
      }
    }
    return true;
  }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool ready_ = false;
};

// The decoder is built here; if it fails to open, packets are still counted, with decode_errors
// rising.
RaopReceiver::RaopReceiver(Options options) : options_(std::move(options)), decoder_(std::make_unique<Decoder>()) {}

RaopReceiver::~RaopReceiver() { Stop(); }

// The socket is bound with port 0, so the kernel picks a port, which getsockname reads back. The 1
// MiB receive buffer request and the other setsockopt calls have their failures ignored.
bool RaopReceiver::Start() {
  platform::UniqueFd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!udp) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, options_.bind_ip.c_str(), &address.sin_addr) != 1) return false;
  if (::bind(udp.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  socklen_t length = sizeof address;
  ::getsockname(udp.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const int buffer_bytes = 1 << 20;
  ::setsockopt(udp.get(), SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
  const int stamp = 1;  // each datagram's arrival time, for the order against TEARDOWN
  ::setsockopt(udp.get(), SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);
  audio_port_ = ntohs(address.sin_port);
  udp_ = std::move(udp);
  // Added under threads_mutex_ so Stop finds and joins it.
  std::lock_guard lock(threads_mutex_);
  threads_.emplace_back([this](const std::stop_token& stop) { ReceiveRtp(stop); });
  return true;
}

bool RaopReceiver::Handles(std::string_view method) {
  for (const char* known : {"ANNOUNCE", "SETUP", "RECORD", "SET_PARAMETER", "GET_PARAMETER", "OPTIONS", "TEARDOWN"})
    if (method == known) return true;
  return false;
}

// Every handled method gets 200, with CSeq echoed when present. SETUP on ".../audio" returns a UDP
// transport, with server_port when announce_ports is set; other SETUPs return a TCP record
// transport. GET_PARAMETER reports 0 before any volume was set ("volume: 0.000000"). SET_PARAMETER
// ignores a body without a number after "volume:", and on_volume runs outside mutex_.
std::string RaopReceiver::Answer(const RtspRequest& request) {
  std::string extra;
  std::string body;
  if (request.method == "SETUP" && request.uri.ends_with("/audio")) {
    extra = options_.announce_ports
                ? "Transport: RTP/AVP/UDP;unicast;mode=screen;server_port=" + std::to_string(audio_port_) +
                      ";event_port=0;timing_port=0;control_port=0\r\n"
                : "Transport: RTP/AVP/UDP;unicast;mode=screen\r\n";
  } else if (request.method == "SETUP") {
    extra = "Transport: RTP/AVP/TCP;unicast;mode=record\r\n";
  } else if (request.method == "GET_PARAMETER") {
    std::lock_guard lock(mutex_);
    char text[64];
    std::snprintf(text, sizeof text, "volume: %f\r\n", static_cast<double>(volume_.value_or(0.0f)));
    body = text;
    extra = "Content-Type: text/parameters\r\n";
  } else if (request.method == "SET_PARAMETER") {
    const size_t at = request.body.find("volume:");
    if (at != std::string::npos) {
      float value = 0;
      if (std::sscanf(request.body.c_str() + at + 7, "%f", &value) == 1) {
        {
          std::lock_guard lock(mutex_);
          volume_ = value;
        }
        if (options_.on_volume) options_.on_volume(value);
      }
    }
  } else if (request.method == "TEARDOWN") {
    // Read under the lock that OnPacket takes, so a datagram that arrives
    // after this moment is always judged against it.
    std::lock_guard lock(mutex_);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Only the first TEARDOWN's time is kept; stats_.teardown_seen is set by every one.
    if (!teardown_read_) teardown_read_ = now;
    stats_.teardown_seen = true;
  } else if (request.method == "OPTIONS") {
    extra = "Public: ANNOUNCE, SETUP, RECORD, TEARDOWN, OPTIONS, GET_PARAMETER, SET_PARAMETER\r\n";
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded after the method's effects, so a request seen in Requests() has already changed
    // volume or teardown state.
    requests_.push_back(request);
  }
  std::string answer = "RTSP/1.0 200 OK\r\n";
  if (request.cseq) answer += "CSeq: " + std::to_string(*request.cseq) + "\r\n";
  answer += extra;
  answer += "Server: AirTunes/220.68\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return answer;
}

// The connection's owner moves into connections_ and stays open until Stop clears it; the thread
// gets only the raw descriptor. stopped_ is checked under threads_mutex_, so no serve thread
// starts once Stop has taken the list.
void RaopReceiver::Serve(platform::UniqueFd connection) {
  if (!connection) return;
  const int fd = connection.get();
  {
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(connection));
  }
  std::lock_guard lock(threads_mutex_);
  if (stopped_) return;
  threads_.emplace_back([this, fd](const std::stop_token& stop) { ServeLoop(stop, fd); });
}

// Answers every request already buffered before reading again, so two requests arriving in one
// recv are both answered. Requests that cannot be parsed or are not handled get 404, with CSeq
// echoed when known. A failed send or a closed peer ends the loop; the descriptor stays open until
// Stop.
void RaopReceiver::ServeLoop(const std::stop_token& stop, int fd) {
  std::string buffer;
  char chunk[4096];
  while (!stop.stop_requested()) {
    if (const auto complete = CompleteRequestLength(buffer)) {
      const std::string text = buffer.substr(0, *complete);
      buffer.erase(0, *complete);
      const std::optional<RtspRequest> request = ParseRequest(text);
      std::string answer;
      if (request && Handles(request->method)) {
        answer = Answer(*request);
      } else {
        answer = "RTSP/1.0 404 Not Found\r\n";
        if (request && request->cseq) answer += "CSeq: " + std::to_string(*request->cseq) + "\r\n";
        answer += "Content-Length: 0\r\n\r\n";
      }
      size_t offset = 0;
      while (offset < answer.size()) {
        const ssize_t sent = ::send(fd, answer.data() + offset, answer.size() - offset, MSG_NOSIGNAL);
        if (sent <= 0) return;
        offset += static_cast<size_t>(sent);
      }
      continue;
    }
    pollfd waiter{fd, POLLIN, 0};
    const int ready = ::poll(&waiter, 1, kPollStepMs);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return;  // the sender closed the connection
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

// Returns the bound port, which tells callers the port chosen for 0, or -1 for a bad port or
// failed bind. The accept thread polls so it can see a stop request.
int RaopReceiver::Listen(int port) {
  if (port < 0 || port > 65535) return -1;
  uint16_t bound = 0;
  platform::UniqueFd listener = platform::ListenTcp(options_.bind_ip, static_cast<uint16_t>(port), 4, &bound);
  if (!listener) return -1;
  const int fd = listener.get();
  listener_ = std::move(listener);
  std::lock_guard lock(threads_mutex_);
  threads_.emplace_back([this, fd](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd waiter{fd, POLLIN, 0};
      if (::poll(&waiter, 1, kPollStepMs) <= 0) continue;
      platform::UniqueFd connection(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (connection) Serve(std::move(connection));
    }
  });
  return bound;
}

// The 65536-byte buffer holds any UDP payload. arrival, on the steady clock, feeds the stats
// durations. queued is the kernel's SO_TIMESTAMPNS receive stamp on the realtime clock, falling
// back to the current time, and is compared with teardown_read_ from the same clock.
void RaopReceiver::ReceiveRtp(const std::stop_token& stop) {
  uint8_t datagram[65536];
  while (!stop.stop_requested()) {
    pollfd waiter{udp_.get(), POLLIN, 0};
    if (::poll(&waiter, 1, kPollStepMs) <= 0) continue;
    iovec part{datagram, sizeof datagram};
    // Sized and aligned for one control message carrying a timespec.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(udp_.get(), &message, 0);
    // Errors and empty datagrams are skipped, and datagrams ParseRtp rejects are dropped without
    // being counted.
    if (got <= 0) continue;
    const auto arrival = std::chrono::steady_clock::now();
    timespec queued{};
    ::clock_gettime(CLOCK_REALTIME, &queued);  // when the kernel gives no stamp
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS)
        std::memcpy(&queued, CMSG_DATA(header), sizeof queued);
    if (const auto packet = ParseRtp(std::span<const uint8_t>(datagram, static_cast<size_t>(got))))
      OnPacket(*packet, arrival, queued);
  }
}

// Decodes and calls on_sound before taking mutex_. The first packet sets the baseline; later
// packets count a sequence break unless sequence is the previous one plus 1 modulo 65536 (65535
// then 0 is no break). They count a timestamp break unless the timestamp grew by exactly 480.
void RaopReceiver::OnPacket(const RtpPacket& packet, std::chrono::steady_clock::time_point arrival,
                            const timespec& queued) {
  std::vector<float> decoded;
  const bool ok = decoder_->Decode(packet.payload, decoded);  // only this thread decodes
  if (options_.on_sound && !decoded.empty()) options_.on_sound(decoded);
  std::lock_guard lock(mutex_);
  RaopStats& s = stats_;
  if (s.packets == 0) {
    s.first_sequence = packet.sequence;
    s.first_timestamp = packet.timestamp;
    first_arrival_ = arrival;
  } else {
    if (packet.sequence != static_cast<uint16_t>(s.last_sequence + 1)) ++s.sequence_breaks;
    // uint32 addition wraps, so 4294967000 followed by 184 is no break.
    if (packet.timestamp != s.last_timestamp + kSamplesPerPacket) ++s.timestamp_breaks;
  }
  ++s.packets;
  // A packet counts as after teardown only when its kernel stamp is strictly later than the first
  // TEARDOWN's time.
  if (teardown_read_ && Later(queued, *teardown_read_)) ++s.packets_after_teardown;
  s.last_sequence = packet.sequence;
  s.last_timestamp = packet.timestamp;
  last_arrival_ = arrival;
  // Packets with another payload type are counted here but were still decoded and stored.
  if (packet.payload_type != 96) ++s.wrong_payload_type;
  if (!ok) ++s.decode_errors;
  // Cap in floats: max_sound seconds × 44100 frames × 2 channels, so 10 s gives 882000. Beyond it,
  // samples are dropped, while decoded_frames still counts them.
  const size_t limit = static_cast<size_t>(options_.max_sound.count()) * 44100 * 2;
  const size_t room = limit > sound_.size() ? limit - sound_.size() : 0;
  sound_.insert(sound_.end(), decoded.begin(), decoded.begin() + static_cast<long>(std::min(room, decoded.size())));
  s.decoded_frames += decoded.size() / 2;
}

// stopped_ is set in the same lock as the swap, so Serve starts no thread afterwards. Stop is
// requested on every thread before any join, so they wind down together, and the sockets close
// only after all threads ended. The WAV file is written last, from the final sound.
void RaopReceiver::Stop() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    stopped_ = true;
    threads.swap(threads_);
  }
  for (std::jthread& thread : threads) thread.request_stop();
  threads.clear();  // joins
  {
    std::lock_guard lock(mutex_);
    connections_.clear();
  }
  listener_.reset();
  udp_.reset();
  if (!options_.wav_path.empty()) WriteWav();
}

std::vector<RtspRequest> RaopReceiver::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RaopStats RaopReceiver::Stats() const {
  std::lock_guard lock(mutex_);
  RaopStats s = stats_;
  // Time from first to last packet, and intervals per second over it; 101 packets over 1.0 s give
  // 100. With fewer than two packets, the rate is 0.
  s.seconds = std::chrono::duration<double>(last_arrival_ - first_arrival_).count();
  s.packets_per_second = s.packets > 1 && s.seconds > 0 ? static_cast<double>(s.packets - 1) / s.seconds : 0;
  return s;
}

std::vector<float> RaopReceiver::Sound() const {
  std::lock_guard lock(mutex_);
  return sound_;
}

std::optional<std::chrono::steady_clock::time_point> RaopReceiver::FirstPacketArrival() const {
  std::lock_guard lock(mutex_);
  if (stats_.packets == 0) return std::nullopt;
  return first_arrival_;
}

std::optional<float> RaopReceiver::Volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

// Writes 16-bit stereo PCM at 44100 Hz, so the byte rate is 44100 × 4 and the block align 4.
// data_bytes is two bytes per float, and the RIFF size is 36 + data_bytes. Samples are clamped to
// [-1, 1] and scaled by 32767 with truncation, so 0.5 becomes 16383. If fopen fails, nothing is
// written.
void RaopReceiver::WriteWav() const {
  const std::vector<float> sound = Sound();
  std::FILE* file = std::fopen(options_.wav_path.c_str(), "wb");
  if (file == nullptr) return;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, file); };  // little-endian host
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, file); };
  const auto data_bytes = static_cast<uint32_t>(sound.size() * 2);
  std::fwrite("RIFF", 1, 4, file);
  u32(36 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
  std::fwrite("data", 1, 4, file);
  u32(data_bytes);
  for (float sample : sound) {
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    u16(static_cast<uint16_t>(static_cast<int16_t>(clamped * 32767.0f)));
  }
  std::fclose(file);
}

}  // namespace receiver::raop
