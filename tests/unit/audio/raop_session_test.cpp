// The RAOP dialogue over a real stream socket, with a scripted receiver.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/tcp.h"
#include "sender/audio/audio_cast.h"
#include "sender/core/rtsp_control.h"
#include "sender/core/socket_io.h"

namespace tarnels::audio {
namespace {

// The receiver's end: reads whole requests (headers + Content-Length body)
// and answers each with answer_for(request).
class ScriptedReceiver {
 public:
  explicit ScriptedReceiver(std::function<std::string(const std::string&)> answer_for,
                            std::chrono::milliseconds answer_timeout = std::chrono::seconds(5))
      : answer_for_(std::move(answer_for)) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    control = std::make_unique<RtspControl>(platform::UniqueFd(fds[0]), cseq, answer_timeout);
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

  CSeqCounter cseq;
  std::unique_ptr<RtspControl> control;

 private:
  void Serve() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      const auto complete = CompleteMessageLength(buffer);
      if (complete && buffer.size() >= *complete) {
        std::string request = buffer.substr(0, *complete);
        buffer.erase(0, *complete);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        const std::string answer = answer_for_(request);
        if (!answer.empty()) platform::SendAll(peer_.get(), answer);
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
  AudioCarryOver carry;
  carry.volume = 30.0f;
  receiver.cseq.Reset(41);
  InitAudioCast(*receiver.control, kPeer, SoundFormat{}, carry, nullptr);
  EXPECT_EQ(carry.data_port.load(), 6002);
  const int first = 41;
  const std::vector<std::string> expected = {
      BuildAnnounce(kPeer),
      BuildAudioSetup(kPeer, first + 1, SoundFormat{44100, 2, 1}),
      BuildVideoSetup(kPeer, first + 2),
      BuildRecord(kPeer, first + 3),
      BuildVolumeQuery(kPeer, first + 4),
      BuildInitialVolume(kPeer, first + 5, 30.0f),
  };
  EXPECT_EQ(receiver.Requests(), expected);
  EXPECT_EQ(receiver.cseq.Current(), first + 5);
}

// 502 is for an answer that names neither port, or names an audio port that
// cannot be one; an answer with only an event port names no audio port but
// is no failure: the port of the last session stays.
TEST(InitAudioCast, SetupAnswerWithoutPortRaises502AndKeepsThePort) {
  struct Case {
    const char* transport;
    bool raises;
    int port;
  };
  const Case cases[] = {
      {"Transport: RTP/AVP/UDP;unicast\r\n", true, 7000},
      {"Transport: RTP/AVP/UDP;event_port=6003\r\n", false, 7000},
      {"Transport: RTP/AVP/UDP;server_port=6010\r\n", false, 6010},
      {"Transport: RTP/AVP/UDP;server_port=6010;event_port=6003\r\n", false, 6010},
      {"Transport: RTP/AVP/UDP;server_port=;event_port=6003\r\n", true, 7000},
      {"Transport: RTP/AVP/UDP;server_port=0\r\n", true, 7000},
      {"Transport: RTP/AVP/UDP;server_port=70000\r\n", true, 7000},
  };
  for (const Case& c : cases) {
    ScriptedReceiver receiver([&](const std::string& request) {
      return request.starts_with("SETUP rtsp://127.0.0.1/41/audio") ? Ok(c.transport) : Ok();
    });
    AudioCarryOver carry;
    carry.data_port = 7000;
    std::vector<int> statuses;
    InitAudioCast(*receiver.control, kPeer, SoundFormat{}, carry, [&](int code) { statuses.push_back(code); });
    EXPECT_EQ(statuses, c.raises ? std::vector<int>{kStatusAudioSetupNoPort} : std::vector<int>{}) << c.transport;
    EXPECT_EQ(carry.data_port.load(), c.port) << c.transport;
    EXPECT_EQ(receiver.Requests().size(), 6u) << "the handshake goes on";
  }
}

TEST(InitAudioCast, ASilentReceiverDoesNotBlockForEver) {
  ScriptedReceiver receiver([](const std::string&) { return std::string(); },  // never answers
                            std::chrono::milliseconds(50));
  // Six receives with a bounded time-out each: the handshake returns.
  AudioCarryOver carry;
  InitAudioCast(*receiver.control, kPeer, SoundFormat{}, carry, nullptr);
  EXPECT_EQ(receiver.Requests().size(), 6u);
}

TEST(KeepAlive, CountsEveryCycleButSendsOnlyWhileCasting) {
  ScriptedReceiver receiver([](const std::string&) { return Ok(); });
  receiver.cseq.Reset(997);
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
  ScriptedReceiver receiver([](const std::string&) { return Ok(); });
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

// TEARDOWN and volume requests read no answer, so they go out at once even
// while another request waits for an answer that does not come.
TEST(RtspControl, RequestsWithoutAnswerDoNotWaitBehindAnUnansweredOne) {
  ScriptedReceiver receiver([](const std::string&) { return std::string(); }, std::chrono::seconds(60));
  std::jthread waiter([&] { KeepAliveCycle(*receiver.control, kPeer.device_id, true); });  // waits up to 60 s
  auto arrived = [&](size_t count) {
    for (int i = 0; i < 1000 && receiver.Requests().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return receiver.Requests().size() >= count;
  };
  ASSERT_TRUE(arrived(1));
  std::jthread stop([&] {
    SendVolume(*receiver.control, kPeer, 10.0f);
    SendTeardown(*receiver.control, kPeer);  // sends, then closes the connection
  });
  ASSERT_TRUE(arrived(3)) << "the volume request and the TEARDOWN waited behind the unanswered keep-alive";
  EXPECT_TRUE(receiver.Requests()[1].starts_with("SET_PARAMETER "));
  EXPECT_TRUE(receiver.Requests()[2].starts_with("TEARDOWN "));
  stop.join();
  waiter.join();  // the close woke the waiting receive
}

// A request that reads its answer gets its own, not the answer of a volume
// request sent before it, which nobody reads.
TEST(RtspControl, AnswersOfUnreadRequestsAreNotTakenForTheNextOne) {
  ScriptedReceiver receiver([](const std::string& request) {
    if (request.starts_with("SETUP rtsp://127.0.0.1/41/audio"))
      return Ok("Transport: RTP/AVP/UDP;unicast;server_port=6010\r\n");
    // The ANNOUNCE answer comes late: the volume answer is waiting alone by then.
    if (request.starts_with("ANNOUNCE ")) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return Ok();
  });
  SendVolume(*receiver.control, kPeer, 10.0f);
  for (int i = 0; i < 1000 && receiver.Requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its answer is on its way
  AudioCarryOver carry;
  std::vector<int> statuses;
  InitAudioCast(*receiver.control, kPeer, SoundFormat{}, carry, [&](int code) { statuses.push_back(code); });
  EXPECT_EQ(carry.data_port.load(), 6010);
  EXPECT_TRUE(statuses.empty());
}

TEST(RtspControl, CloseWakesAWaitingReceiveAndLaterSendsOnlyCount) {
  ScriptedReceiver receiver([](const std::string&) { return std::string(); }, std::chrono::seconds(60));
  std::jthread waiter([&] { KeepAliveCycle(*receiver.control, "1", true); });  // waits for an answer
  for (int i = 0; i < 500 && receiver.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  receiver.control->Close();
  waiter.join();  // would wait 60 s without the shutdown
  receiver.cseq.Reset(41);
  SendTeardown(*receiver.control, kPeer);
  EXPECT_EQ(receiver.cseq.Current(), 42);  // a send on a closed connection still advances the counter
  EXPECT_EQ(receiver.Requests().size(), 1u);
}

}  // namespace
}  // namespace tarnels::audio
