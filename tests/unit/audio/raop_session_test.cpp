// The RAOP dialogue over a real stream socket, with a scripted receiver.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "sender/api/session_state.h"
#include "sender/api/status.h"
#include "sender/audio/audio_cast.h"
#include "sender/mirror/socket_io.h"
#include "sender/audio/rtsp_control.h"

namespace tarnels::audio {
namespace {

std::atomic<int> g_last_status{0};
void RecordStatus(int code) { g_last_status = code; }

// The receiver's end: reads whole requests (headers + Content-Length body)
// and answers each with answer_for(request).
class ScriptedReceiver {
 public:
  explicit ScriptedReceiver(std::function<std::string(const std::string&)> answer_for,
                            std::chrono::milliseconds answer_timeout = std::chrono::seconds(5))
      : answer_for_(std::move(answer_for)) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    control = std::make_unique<RtspControl>(platform::UniqueFd(fds[0]), answer_timeout);
    peer_.reset(fds[1]);
    thread_ = std::jthread([this] { Serve(); });
  }
  ~ScriptedReceiver() {
    control->Close();
    thread_.join();
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::unique_ptr<RtspControl> control;

 private:
  void Serve() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      const auto complete = mirror::CompleteAnswerLength(buffer);
      if (complete && buffer.size() >= *complete) {
        std::string request = buffer.substr(0, *complete);
        buffer.erase(0, *complete);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        const std::string answer = answer_for_(request);
        if (!answer.empty()) mirror::SendAll(peer_.get(), answer);
        continue;
      }
      const ssize_t got = ::recv(peer_.get(), chunk, sizeof chunk, 0);
      if (got <= 0) return;
      buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  std::function<std::string(const std::string&)> answer_for_;
  platform::UniqueFd peer_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::jthread thread_;
};

std::string Ok(const std::string& extra = {}) { return "RTSP/1.0 200 OK\r\n" + extra + "\r\n"; }

const RaopPeer kPeer{"127.0.0.1", "zilo", "12345678"};

TEST(InitAudioCast, SendsSixRequestsInOrderAndTakesThePort) {
  ScriptedReceiver receiver([](const std::string& request) {
    if (request.starts_with("SETUP rtsp://127.0.0.1/41/audio"))
      return Ok("Transport: RTP/AVP/UDP;unicast;server_port=6002;event_port=6003;timing_port=0\r\n");
    return Ok();
  });
  AudioDataPort() = 7777;
  StoredVolume() = 30.0f;
  const int first = LibraryCSeq().Current();
  InitAudioCast(*receiver.control, kPeer, CaptureFormat{});
  StoredVolume() = 0.0f;
  EXPECT_EQ(AudioDataPort().load(), 6002);
  const std::vector<std::string> expected = {
      BuildAnnounce(kPeer),
      BuildAudioSetup(kPeer, first + 1, CaptureFormat{44100, 2, 1}),
      BuildVideoSetup(kPeer, first + 2),
      BuildRecord(kPeer, first + 3),
      BuildVolumeQuery(kPeer, first + 4),
      BuildInitialVolume(kPeer, first + 5, 30.0f),
  };
  EXPECT_EQ(receiver.Requests(), expected);
  EXPECT_EQ(LibraryCSeq().Current(), first + 5);
}

TEST(InitAudioCast, SetupAnswerWithoutPortRaises502AndKeepsThePort) {
  struct Case {
    const char* transport;
    bool raises;
    int port;
  };
  const Case cases[] = {
      {"Transport: RTP/AVP/UDP;unicast\r\n", true, 7000},
      {"Transport: RTP/AVP/UDP;event_port=6003\r\n", true, 7000},  // an event port alone is no audio port
      {"Transport: RTP/AVP/UDP;server_port=6010\r\n", false, 6010},
  };
  SetStatusCallback(RecordStatus);
  for (const Case& c : cases) {
    ScriptedReceiver receiver([&](const std::string& request) {
      return request.starts_with("SETUP rtsp://127.0.0.1/41/audio") ? Ok(c.transport) : Ok();
    });
    AudioDataPort() = 7000;
    g_last_status = 0;
    InitAudioCast(*receiver.control, kPeer, CaptureFormat{});
    EXPECT_EQ(g_last_status.load(), c.raises ? TARNELS_STATUS_AUDIO_SETUP_NO_PORT : 0) << c.transport;
    EXPECT_EQ(AudioDataPort().load(), c.port) << c.transport;
    EXPECT_EQ(receiver.Requests().size(), 6u) << "the handshake goes on";
  }
  SetStatusCallback(nullptr);
}

TEST(InitAudioCast, ASilentReceiverDoesNotBlockForEver) {
  ScriptedReceiver receiver([](const std::string&) { return std::string(); },  // never answers
                            std::chrono::milliseconds(50));
  // Six receives with a bounded time-out each: the handshake returns.
  InitAudioCast(*receiver.control, kPeer, CaptureFormat{});
  EXPECT_EQ(receiver.Requests().size(), 6u);
}

TEST(KeepAlive, CountsEveryCycleButSendsOnlyWhileCasting) {
  ScriptedReceiver receiver([](const std::string&) { return Ok(); });
  LibraryCSeq().Reset(997);
  KeepAliveCycle(*receiver.control, "12345678", true);   // 998, sent
  KeepAliveCycle(*receiver.control, "12345678", false);  // 999, not sent (mirroring failed)
  KeepAliveCycle(*receiver.control, "12345678", true);   // 0
  KeepAliveCycle(*receiver.control, "12345678", true);   // 1
  const std::vector<std::string> expected = {BuildKeepAlive("12345678", 998), BuildKeepAlive("12345678", 0),
                                             BuildKeepAlive("12345678", 1)};
  EXPECT_EQ(receiver.Requests(), expected);
}

// Keep-alive, volume and TEARDOWN from several threads arrive whole and in CSeq order.
TEST(RtspControl, ConcurrentRequestsNeverInterleave) {
  ScriptedReceiver receiver([](const std::string& request) {
    return request.starts_with("OPTIONS") ? Ok() : std::string();
  });
  constexpr int kPerThread = 40;
  {
    std::jthread volume([&] {
      for (int i = 0; i < kPerThread; ++i) SendVolume(*receiver.control, kPeer, 10.0f);
    });
    std::jthread keep_alive([&] {
      for (int i = 0; i < kPerThread; ++i) KeepAliveCycle(*receiver.control, kPeer.device_id, true);
    });
  }
  SendTeardown(*receiver.control, kPeer);
  for (int i = 0; i < 200 && receiver.Requests().size() < 2 * kPerThread + 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::string> requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 2u * kPerThread + 1);
  int previous = -1;
  for (const std::string& request : requests) {
    const int cseq = std::atoi(request.c_str() + request.find("CSeq: ") + 6);
    if (request.starts_with("SET_PARAMETER")) {
      EXPECT_EQ(request, BuildVolumeChange(kPeer, cseq, 10.0f));
    } else if (request.starts_with("OPTIONS")) {
      EXPECT_EQ(request, BuildKeepAlive(kPeer.device_id, cseq));
    } else {
      EXPECT_EQ(request, BuildTeardown(kPeer, cseq));
    }
    if (previous >= 0 && previous != 999) {
      EXPECT_EQ(cseq, previous + 1);
    }
    previous = cseq;
  }
}

TEST(RtspControl, CloseWakesAWaitingReceiveAndLaterSendsOnlyCount) {
  ScriptedReceiver receiver([](const std::string&) { return std::string(); }, std::chrono::seconds(60));
  std::jthread waiter([&] { KeepAliveCycle(*receiver.control, "1", true); });  // waits for an answer
  for (int i = 0; i < 500 && receiver.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  receiver.control->Close();
  waiter.join();  // would wait 60 s without the shutdown
  LibraryCSeq().Reset(41);
  SendTeardown(*receiver.control, kPeer);
  EXPECT_EQ(LibraryCSeq().Current(), 42);  // a send on a closed connection still advances the counter
  EXPECT_EQ(receiver.Requests().size(), 1u);
}

TEST(VolumeExports, StoredValueAndTheRequestOnTheCurrentConnection) {
  EXPECT_EQ(getVolume(), 0.0f);  // nothing set yet in this process
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::UniqueFd peer(fds[1]);
  SetCurrentControl(std::make_shared<RtspControl>(platform::UniqueFd(fds[0])));
  CastDevice device{};
  std::memcpy(device.ip, "10.0.0.7", 8);
  std::memcpy(device.deviceId, "12345678", 8);
  SessionDevice().Set(device);
  LibraryCSeq().Reset(10);
  setVolume(12.5f);
  EXPECT_EQ(getVolume(), 12.5f);
  char buffer[1024];
  const ssize_t got = ::recv(peer.get(), buffer, sizeof buffer, 0);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)),
            "SET_PARAMETER rtsp://10.0.0.7/41 RTSP/1.0\r\nCSeq: 11\r\nX-Apple-Device-ID: 0x12345678\r\n"
            "DACP-ID: 5E6E15E7E01188D6\r\nActive-Remote: 3075194628\r\nContent-Type: text/parameters\r\n"
            "Content-Length: 20\r\nUser-Agent: AirParrot /1.1\r\n\r\nvolume: -12.500000\r\n");
  // With no connection the value is still kept for the next cast.
  SetCurrentControl(nullptr);
  setVolume(30.0f);
  EXPECT_EQ(getVolume(), 30.0f);
  EXPECT_EQ(LibraryCSeq().Current(), 12);
  setVolume(0.0f);
  SessionDevice().Set(CastDevice{});
}

}  // namespace
}  // namespace tarnels::audio
