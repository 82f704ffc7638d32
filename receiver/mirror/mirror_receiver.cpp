/*
 * Runs a test receiver that listens on three TCP ports and a UDP socket, answers the control
 * requests a mirroring sender makes, and records everything it hears. Start binds the sockets and
 * starts one accept thread per port, and each accepted connection gets its own thread that
 * dispatches on the port name. ServeMirror reads the set-up requests, then the framed packet
 * stream, checking headers and feeding codec and video payloads through Stream into one shared
 * H264Sink. All shared state sits behind mutex_, and each change notifies changed_ so WaitUntil
 * can re-check. Stop shuts every socket down and joins the threads before flushing the decoder.
 */
#include "receiver/mirror/mirror_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/tcp.h"
#include "receiver/mirror/bplist_reader.h"
#include "receiver/mirror/h264_sink.h"
#include "receiver/mirror/stream_check.h"
#include "receiver/receiver_output.h"
#include "receiver/wait_until.h"

namespace receiver::mirror {
namespace {

// These limits bound what a peer can make the receiver buffer: a head over 16 KiB or a body over 1
// MiB ends the connection.
constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;
constexpr size_t kMaxListed = 50;  // violations and errors listed one by one

// Buffered reads of one connection.
class Connection {
 public:
  // The fd is not owned here; the UniqueFd passed to Serve closes it.
  explicit Connection(int fd) : fd_(fd) {}

  // The request head up to and including its blank line; false when the peer
  // closed, or the head grew past kMaxHead (too_long is then set).
  bool ReadHead(std::string& head, bool& too_long) {
    too_long = false;
    while (true) {
      // Bytes past the blank line stay in buffer_ for the body read that follows.
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        head = buffer_.substr(0, end + 4);
        buffer_.erase(0, end + 4);
        return true;
      }
      // The size is checked before each fill, so the buffer can reach kMaxHead plus one 4096-byte
      // chunk before it is refused.
      if (buffer_.size() > kMaxHead) {
        too_long = true;
        return false;
      }
      if (!Fill()) return false;
    }
  }

  bool ReadExact(void* out, size_t size) {
    auto* bytes = static_cast<uint8_t*>(out);
    // Buffered bytes go out first, and the rest is read straight into the caller's memory, so a
    // large payload is not copied through buffer_.
    while (buffer_.size() < size) {
      if (!buffer_.empty()) {
        std::memcpy(bytes, buffer_.data(), buffer_.size());
        bytes += buffer_.size();
        size -= buffer_.size();
        buffer_.clear();
      }
      const ssize_t got = recv(fd_, bytes, size, 0);
      // An interrupted call is retried; end of stream (0) or any other error fails the read and
      // leaves out partly filled.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<size_t>(got);
      if (size == 0) return true;
    }
    // When enough was already buffered, only size bytes are taken and the remainder is kept for
    // the next read.
    std::memcpy(bytes, buffer_.data(), size);
    buffer_.erase(0, size);
    return true;
  }

  bool Send(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE
      // that would end the process.
      const ssize_t result = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (result < 0 && errno == EINTR) continue;
      if (result <= 0) return false;
      sent += static_cast<size_t>(result);
    }
    return true;
  }

 private:
  bool Fill() {
    char chunk[4096];
    while (true) {
      // Each call makes one successful recv and appends whatever arrived, however short.
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
      return true;
    }
  }

  int fd_;
  std::string buffer_;
};

// Value of a header (case-insensitive name) in a request head; nullopt when absent.
std::optional<std::string> HeaderValue(const std::string& head, const char* name) {
  const size_t name_length = std::strlen(name);
  // The search starts after the request line, so a request line that looks like a header is never
  // matched.
  size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    line += 2;
    const size_t end = head.find("\r\n", line);
    if (end == std::string::npos) break;
    // The name must be followed directly by a colon: CSeq matches "cseq: 3" but not "CSeqX: 3".
    // The length test leaves room for that colon.
    if (end - line > name_length && strncasecmp(head.c_str() + line, name, name_length) == 0 &&
        head[line + name_length] == ':') {
      size_t value = line + name_length + 1;
      while (value < end && head[value] == ' ') ++value;
      return head.substr(value, end - value);
    }
    line = end;
  }
  return std::nullopt;
}

// Content-Length of a head: 0 when absent; nullopt when unreadable or above limit.
std::optional<size_t> ContentLength(const std::string& head, size_t limit) {
  const std::optional<std::string> value = HeaderValue(head, "Content-Length");
  if (!value) return 0;
  // An empty value is refused. At most nine digits keeps the sum below 10^9, so it cannot overflow
  // before the limit check; "1048577" parses and is then refused as above kMaxBody.
  if (value->empty() || value->size() > 9) return std::nullopt;
  size_t length = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  if (length > limit) return std::nullopt;
  return length;
}

// The given dictionary entries are wrapped in a complete XML property list document.
std::string PlistXml(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         entries + "</dict>\n</plist>\n";
}

std::string IntegerEntry(const char* key, long value) {
  return std::string("<key>") + key + "</key>\n<integer>" + std::to_string(value) + "</integer>\n";
}

// Content-Length is computed from the body, so every answer built here carries a matching length.
// Each extra header must end in CRLF.
std::string Answer(const std::string& status_line, const std::string& extra_headers, const std::string& body) {
  return status_line + "\r\n" + extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// What the mirroring streams showed, across all stream connections.
struct MirrorReceiver::Stream {
  // One sink and one output file serve every stream connection, so successive sessions decode and
  // are written as one stream.
  explicit Stream(H264Sink::FrameHook on_frame) : sink(std::move(on_frame)) {}
  H264Sink sink;
  std::ofstream h264_file;
  int packets = 0;
  int codec_packets = 0;
  int video_packets = 0;
  // Arrival of the first and the last video packet: how long the picture flowed.
  std::optional<std::chrono::steady_clock::time_point> first_video, last_video;
  uint64_t payload_bytes = 0;
  std::vector<int> types_head;  // types of the first packets
  std::vector<std::string> violations;
  int violation_count = 0;
  std::vector<std::string> payload_errors;
  nlohmann::json setups = nlohmann::json::array();  // one per "POST /stream"
  std::vector<std::string> endings;

  // Every violation is counted, but only the first kMaxListed are kept as text. Each is numbered
  // by the packet count before the current packet is added, so the first packet is packet 0.
  void Violation(const std::string& text) {
    ++violation_count;
    if (violations.size() < kMaxListed) violations.push_back("packet " + std::to_string(packets) + ": " + text);
  }
  // Parameter sets go to the decoder together with the next frame, since a
  // packet of parameter sets alone gives no picture.
  std::vector<uint8_t> pending_parameter_sets;

  // The parameter sets are written to the file at once but held back from the decoder; a second
  // set arriving before any frame replaces the first.
  void WriteParameterSets(const std::vector<uint8_t>& annexb) {
    WriteFile(annexb);
    pending_parameter_sets = annexb;
  }
  void WriteFrame(const std::vector<uint8_t>& annexb) {
    WriteFile(annexb);
    if (pending_parameter_sets.empty()) {
      sink.Feed(annexb);
      return;
    }
    // For example, a 30-byte parameter-set block and a 5000-byte frame reach the decoder as one
    // 5030-byte access unit.
    pending_parameter_sets.insert(pending_parameter_sets.end(), annexb.begin(), annexb.end());
    sink.Feed(pending_parameter_sets);
    pending_parameter_sets.clear();
  }
  // Writes happen only when the file was opened, that is, when an output directory was given.
  void WriteFile(const std::vector<uint8_t>& annexb) {
    if (h264_file.is_open())
      h264_file.write(reinterpret_cast<const char*>(annexb.data()), static_cast<std::streamsize>(annexb.size()));
  }
};

MirrorReceiver::MirrorReceiver(MirrorReceiverOptions options)
    : options_(std::move(options)), stream_(std::make_unique<Stream>(options_.on_frame)) {
  // The error from create_directories is not reported; if the directory is missing, the open below
  // fails and WriteFile then writes nothing.
  if (!options_.out_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options_.out_dir, error);
    stream_->h264_file.open(options_.out_dir / "mirror.h264", std::ios::binary | std::ios::trunc);
  }
}

// A second Stop returns at once on stopping_, so calling Stop before destruction is harmless.
MirrorReceiver::~MirrorReceiver() { Stop(); }

bool MirrorReceiver::Listen(const char* name, uint16_t wanted, platform::UniqueFd& fd, uint16_t& bound) {
  fd = platform::ListenTcp(options_.bind_address, wanted, 8, &bound);
  if (!fd) {
    std::fprintf(stderr, "tarnel-receiver: cannot listen on %s port %u: %s\n", name, wanted, std::strerror(errno));
    return false;
  }
  return true;
}

bool MirrorReceiver::Start() {
  if (!Listen("RAOP", options_.raop_port, raop_listener_, raop_port_) ||
      !Listen("AirPlay", options_.airplay_port, airplay_listener_, airplay_port_) ||
      !Listen("mirroring", options_.mirror_port, mirror_listener_, mirror_port_))
    return false;
  // A UDP socket bound to a kernel-chosen port (sin_port is left 0). It is only bound, and its
  // port is named in SETUP answers.
  rtp_sink_.reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, options_.bind_address.c_str(), &address.sin_addr);
  socklen_t length = sizeof address;
  // getsockname recovers the port the kernel chose.
  if (!rtp_sink_ || bind(rtp_sink_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(rtp_sink_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  rtp_sink_port_ = ntohs(address.sin_port);
  // The accept loops also append to threads_, so it is filled under the lock.
  std::lock_guard lock(mutex_);
  threads_.emplace_back([this, fd = raop_listener_.get()] { AcceptLoop(fd, "raop"); });
  threads_.emplace_back([this, fd = airplay_listener_.get()] { AcceptLoop(fd, "airplay"); });
  threads_.emplace_back([this, fd = mirror_listener_.get()] { AcceptLoop(fd, "mirror"); });
  return true;
}

void MirrorReceiver::Stop() {
  // The threads are moved out under the lock and joined outside it, because serving threads need
  // mutex_ to finish.
  std::list<std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Shutting the sockets down wakes any thread blocked in recv or accept, so that thread can
    // return.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    for (const auto* listener : {&raop_listener_, &airplay_listener_, &mirror_listener_})
      if (*listener) shutdown(listener->get(), SHUT_RDWR);
    threads.swap(threads_);
  }
  // This wakes a control connection parked by the stall fault and any WaitUntil caller, both of
  // which test stopping_.
  changed_.notify_all();
  // Destroying the jthreads joins them. No new ones are added, because AcceptLoop checks stopping_
  // under the lock.
  threads.clear();  // joins
  std::lock_guard lock(mutex_);
  // With every thread gone, the frames the decoder still holds are drained and the file is
  // flushed.
  stream_->sink.Flush();
  if (stream_->h264_file.is_open()) stream_->h264_file.flush();
}

void MirrorReceiver::AcceptLoop(int listen_fd, const std::string& port_name) {
  while (true) {
    platform::UniqueFd connection(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      // Any other error, including the one after Stop shuts the listener down, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    std::lock_guard lock(mutex_);
    // A connection accepted while stopping is closed by its UniqueFd and not served.
    if (stopping_) return;
    open_fds_.insert(connection.get());
    ++connections_[port_name];
    // The fd is registered in open_fds_ before the thread starts, so Stop can shut it down.
    // Ownership passes into the thread through the shared_ptr.
    threads_.emplace_back([this, fd = std::make_shared<platform::UniqueFd>(std::move(connection)), port_name] {
      Serve(std::move(*fd), port_name);
    });
  }
}

void MirrorReceiver::Serve(platform::UniqueFd connection, const std::string& port_name) {
  if (port_name == "raop") ServeControl(connection.get());
  if (port_name == "airplay") ServeAirPlay(connection.get());
  if (port_name == "mirror") ServeMirror(connection.get());
  std::lock_guard lock(mutex_);
  // The fd is removed under the lock before the UniqueFd closes it, so Stop never shuts down a
  // number that was closed and then reused.
  open_fds_.erase(connection.get());
  shutdown(connection.get(), SHUT_RDWR);
}

void MirrorReceiver::NoteRequest(const std::string& port_name, const std::string& head, const std::string& body) {
  {
    std::lock_guard lock(mutex_);
    // The head is stored through JsonSafe, with at most the first 4096 body bytes as hex;
    // body_length keeps the full size.
    nlohmann::json request = {{"port", port_name}, {"head", JsonSafe(head)}, {"body_length", body.size()}};
    if (!body.empty()) request["body_hex"] = Hex(body.substr(0, 4096));
    requests_.push_back(std::move(request));
  }
  // The notification comes after the lock is released, so woken waiters can take the lock at once.
  Changed();
}

void MirrorReceiver::Changed() { changed_.notify_all(); }

void MirrorReceiver::ServeControl(int fd) {
  Connection connection(fd);
  while (true) {
    std::string head;
    bool too_long = false;
    if (!connection.ReadHead(head, too_long)) {
      // A head refused as too long is recorded as a note in place of the head.
      if (too_long) NoteRequest("raop", "(request head longer than 16 KiB)", "");
      return;
    }
    const std::optional<size_t> length = ContentLength(head, kMaxBody);
    // The body is read whole before answering, so the next head starts at the right byte.
    std::string body(length.value_or(0), '\0');
    if (!length || !connection.ReadExact(body.data(), body.size())) {
      NoteRequest("raop", head, "");
      if (!length) NoteRequest("raop", "(unreadable or absurd Content-Length)", "");
      return;
    }
    NoteRequest("raop", head, body);

    std::string answer;
    // rfind at position 0 is a prefix test. The trailing space means "/streamX" does not match.
    if (head.rfind("GET /stream ", 0) == 0) {
      if (options_.on_stream_request) options_.on_stream_request(head);
      const MirrorFaults& faults = options_.faults;
      if (faults.stall) {
        std::unique_lock lock(mutex_);
        // Under the stall fault the request stays unanswered until Stop sets stopping_ and
        // notifies.
        changed_.wait(lock, [this] { return stopping_; });
        return;
      }
      if (faults.refuse == 453) {
        answer = "RTSP/1.0 453 Not Enough Bandwidth\r\nContent-Length: 0\r\n\r\n";
      } else if (faults.refuse == 461) {
        answer = "RTSP/1.0 461 Unsupported Transport\r\nContent-Length: 0\r\n\r\n";
      } else if (faults.malformed) {
        // The malformed fault answers with a twenty-digit Content-Length and a much shorter,
        // unterminated body.
        answer = "RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n<integer>99999999</integer";
      } else {
        // name_mirror_port decides whether the answer names the mirroring port or leaves the
        // dictionary empty.
        const std::string body_xml = options_.name_mirror_port ? PlistXml(IntegerEntry("mirrorPort", mirror_port_))
                                                               : PlistXml("");
        answer = Answer("RTSP/1.0 200 OK", "Content-Type: text/x-apple-plist+xml\r\n", body_xml);
      }
    } else if (head.rfind("GET /info ", 0) == 0) {
      if (options_.faults.malformed) {
        answer = "RTSP/1.0 200 OK\r\nContent-Type: text/x-apple-plist+xml\r\n\r\n<key>widthPixels</key><integer>-7";
      } else {
        answer = Answer("RTSP/1.0 200 OK", "Content-Type: text/x-apple-plist+xml\r\n",
                        PlistXml(IntegerEntry("widthPixels", options_.width) +
                                 IntegerEntry("heightPixels", options_.height) +
                                 "<key>name</key>\n<string>tarnel-receiver</string>\n"));
      }
    } else {
      std::optional<std::string> handled;
      // A text returned by control_handler replaces the default answer in full, status line
      // included.
      if (options_.control_handler) handled = options_.control_handler(head, body);
      if (handled) {
        answer = *handled;
      } else {
        const std::optional<std::string> cseq = HeaderValue(head, "CSeq");
        std::string transport;
        if (head.rfind("SETUP ", 0) == 0) {
          // One UDP port is given for all three roles: port 40000 gives
          // server_port=40000;control_port=40000;timing_port=40000.
          const std::string port = std::to_string(rtp_sink_port_);
          transport = "Transport: RTP/AVP/UDP;unicast;mode=record;server_port=" + port + ";control_port=" + port +
                      ";timing_port=" + port + "\r\n";
        }
        // The default answer echoes CSeq when present, has no body, and ends with the blank line.
        answer = "RTSP/1.0 200 OK\r\n" + (cseq ? "CSeq: " + *cseq + "\r\n" : std::string()) + transport + "\r\n";
      }
    }
    // An empty answer can only come from control_handler; then nothing is sent and the next
    // request is read.
    if (!answer.empty() && !connection.Send(answer)) return;
  }
}

void MirrorReceiver::ServeAirPlay(int fd) {
  // Nothing is expected here; whatever arrives is recorded as it is.
  char chunk[4096];
  while (true) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // Each recv chunk becomes one entry, so one request may be split across entries, or several
    // may be merged into one.
    NoteRequest("airplay", std::string(chunk, static_cast<size_t>(got)), "");
  }
}

void MirrorReceiver::ServeMirror(int fd) {
  Connection connection(fd);
  // Every way out of ServeMirror that goes through this records its reason in endings and counts
  // the connection as ended.
  auto end_stream = [this](const std::string& why) {
    {
      std::lock_guard lock(mutex_);
      stream_->endings.push_back(why);
      ++streams_ended_;
    }
    Changed();
  };

  // "GET /stream.xml", then "POST /stream" with the stream description.
  bool setup_seen = false;
  // Requests other than the two known ones are recorded and get no answer; the loop runs until a
  // POST /stream arrives.
  while (!setup_seen) {
    std::string head;
    bool too_long = false;
    if (!connection.ReadHead(head, too_long)) {
      end_stream(too_long ? "request head too long" : "closed before POST /stream");
      return;
    }
    const std::optional<size_t> length = ContentLength(head, kMaxBody);
    std::string body(length.value_or(0), '\0');
    if (!length || !connection.ReadExact(body.data(), body.size())) {
      NoteRequest("mirror", head, "");
      end_stream(length ? "body truncated" : "unreadable or absurd Content-Length");
      return;
    }
    NoteRequest("mirror", head, body);
    if (head.rfind("GET /stream.xml ", 0) == 0) {
      const std::string answer =
          Answer("HTTP/1.1 200 OK", "Content-Type: text/x-apple-plist+xml\r\n",
                 PlistXml(IntegerEntry("width", options_.width) + IntegerEntry("height", options_.height) +
                          IntegerEntry("refreshRate", 60) + "<key>overscanned</key>\n<false/>\n"));
      if (!connection.Send(answer)) {
        end_stream("send failed");
        return;
      }
    } else if (head.rfind("POST /stream ", 0) == 0) {
      // The set-up body is kept in full as hex, beside either its decoded form or the reason it
      // could not be decoded.
      const BplistResult plist =
          ReadBinaryPlist(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
      nlohmann::json setup = {{"content_length", body.size()}, {"body_hex", Hex(body)}};
      if (plist.ok) {
        setup["plist"] = plist.value;
      } else {
        setup["plist_error"] = plist.error;
      }
      std::lock_guard lock(mutex_);
      stream_->setups.push_back(std::move(setup));
      setup_seen = true;
    }
  }

  // The packet stream. Every way out of it below ends the session.
  int session = 0;
  {
    std::lock_guard lock(mutex_);
    // Session numbers start at 1 and count every connection that got past set-up.
    session = ++sessions_started_;
  }
  if (options_.on_session_started) options_.on_session_started(session);
  // The destructor reports the session's end on every return below, including the early ones.
  struct SessionEnd {
    const std::function<void(int)>& notify;
    int session;
    ~SessionEnd() {
      if (notify) notify(session);
    }
  } session_end{options_.on_session_ended, session};
  std::optional<uint64_t> previous_time;
  bool codec_seen = false;
  int packets_here = 0;
  std::vector<uint8_t> payload;
  while (true) {
    std::array<uint8_t, kHeaderSize> header{};
    if (!connection.ReadExact(header.data(), header.size())) {
      end_stream("closed by sender");
      return;
    }
    const PacketHeader fields = ParsePacketHeader(header);
    const std::vector<std::string> problems = CheckPacketHeader(header, options_.width, options_.height, previous_time);
    // The time is carried over so CheckPacketHeader can compare consecutive packets of this
    // connection.
    previous_time = fields.time();
    // An oversized declared payload is not read. The header's problems are still recorded, and the
    // ending is written inline under the lock taken for them.
    if (fields.payload_size > kMaxPayload) {
      std::lock_guard lock(mutex_);
      for (const std::string& problem : problems) stream_->Violation(problem);
      stream_->endings.push_back("absurd payload size; connection closed");
      ++streams_ended_;
      return;
    }
    // payload is reused across packets, so its capacity grows to the largest payload seen.
    payload.resize(fields.payload_size);
    if (!connection.ReadExact(payload.data(), payload.size())) {
      end_stream("payload truncated");
      return;
    }
    ++packets_here;
    {
      std::lock_guard lock(mutex_);
      Stream& s = *stream_;
      for (const std::string& problem : problems) s.Violation(problem);
      // Only the first 20 packet types are kept.
      if (s.types_head.size() < 20) s.types_head.push_back(fields.type);
      s.payload_bytes += payload.size();
      // Type 1 carries codec data whose SPS and PPS become Annex B parameter sets, and type 0
      // carries video. Other types add only to the packet and byte counts.
      if (fields.type == 1) {
        ++s.codec_packets;
        const CodecRecordResult record = ParseCodecRecord(payload);
        if (record.record) {
          codec_seen = true;
          s.WriteParameterSets(ToAnnexB({record.record->sps, record.record->pps}));
        } else if (s.payload_errors.size() < kMaxListed) {
          s.payload_errors.push_back("packet " + std::to_string(s.packets) + ": " + record.error);
        }
      } else if (fields.type == 0) {
        ++s.video_packets;
        s.last_video = std::chrono::steady_clock::now();
        if (!s.first_video) s.first_video = s.last_video;
        // codec_seen is per connection, so each session must send its own codec data before video.
        if (!codec_seen) s.Violation("video data before codec data");
        const VideoPayloadResult units = ParseVideoPayload(payload);
        if (units.error.empty()) {
          s.WriteFrame(ToAnnexB(units.units));
        } else if (s.payload_errors.size() < kMaxListed) {
          s.payload_errors.push_back("packet " + std::to_string(s.packets) + ": " + units.error);
        }
      }
      // s.packets counts across all sessions, so the numbers in messages continue from one
      // connection to the next.
      ++s.packets;
    }
    Changed();
    // The drop_after fault ends the stream once this connection has carried that many packets; a
    // value of 10 ends it right after the tenth.
    if (options_.faults.drop_after > 0 && packets_here >= options_.faults.drop_after) {
      end_stream("dropped after " + std::to_string(packets_here) + " packets");
      return;
    }
  }
}

nlohmann::json MirrorReceiver::Requests() const {
  std::lock_guard lock(mutex_);
  // A copy is returned, so the caller can use it without the lock.
  return requests_;
}

nlohmann::json MirrorReceiver::Summary() const {
  std::lock_guard lock(mutex_);
  const Stream& s = *stream_;
  // video_seconds spans the first to the last video packet; it is 0 for a single packet or none.
  nlohmann::json summary = {
      {"ports", {{"raop", raop_port_}, {"airplay", airplay_port_}, {"mirror", mirror_port_}}},
      {"picture", {{"width", options_.width}, {"height", options_.height}}},
      {"connections", connections_},
      {"stream_setups", s.setups},
      {"packets", s.packets},
      {"codec_packets", s.codec_packets},
      {"video_packets", s.video_packets},
      {"video_seconds", s.first_video ? std::chrono::duration<double>(*s.last_video - *s.first_video).count() : 0.0},
      {"payload_bytes", s.payload_bytes},
      {"packet_types_head", s.types_head},
      {"header_violation_count", s.violation_count},
      {"header_violations", s.violations},
      {"payload_errors", s.payload_errors},
      {"stream_endings", s.endings},
      {"frames_decoded", s.sink.frames_decoded()},
      {"decode_errors", s.sink.decode_errors()},
      {"frame_width", s.sink.width()},
      {"frame_height", s.sink.height()},
      {"frame_sizes_consistent", s.sink.sizes_consistent()},
  };
  // Converting and summarising the last frame runs under mutex_, so packet handling waits
  // meanwhile.
  if (const auto colours = s.sink.LastFrameColours()) {
    summary["last_frame_mean_rgb"] = colours->mean;
    summary["last_frame_centre_rgb"] = colours->centre;
  }
  if (!options_.out_dir.empty()) {
    summary["h264_file"] = (options_.out_dir / "mirror.h264").string();
    const std::filesystem::path png = options_.out_dir / "mirror-last.png";
    // Each Summary call rewrites the PNG from the last frame, and png_file appears only when that
    // write succeeded.
    if (s.sink.WriteLastFramePng(png)) summary["png_file"] = png.string();
  }
  return summary;
}

int MirrorReceiver::video_packets() const {
  std::lock_guard lock(mutex_);
  return stream_->video_packets;
}

std::optional<std::chrono::steady_clock::time_point> MirrorReceiver::FirstVideoArrival() const {
  std::lock_guard lock(mutex_);
  return stream_->first_video;
}

int MirrorReceiver::stream_connections_ended() const {
  std::lock_guard lock(mutex_);
  return streams_ended_;
}

bool MirrorReceiver::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  // Every recorded change and Stop notify changed_, so the condition is re-checked after each one;
  // stopping_ is passed along as well.
  return receiver::WaitUntil(mutex_, changed_, condition, timeout, [this] { return stopping_; });
}

}  // namespace receiver::mirror
