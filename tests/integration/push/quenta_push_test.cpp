// startMedia/stopMedia and the reverse event channel against the reference
// receiver's push side on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tcp.h"
#include "sender/api/tarnels.h"
#include "sender/push/quenta_client.h"
#include "sender/push/quenta_messages.h"
#include "tests/integration/push/status_recorder.h"
#include "receiver/push/push_receiver.h"

namespace tarnels::push {
namespace {

using receiver::push::PushReceiver;
using receiver::push::PushReceiverOptions;
using testing::StatusRecorder;

constexpr auto kWait = std::chrono::seconds(10);
constexpr const char* kLoopback = "127.0.0.1";

PushReceiverOptions QuietReceiver() {
  PushReceiverOptions options;
  options.fetch_media = false;        // the URLs here point nowhere: report loading and playing only
  options.report_completion = false;
  return options;
}

std::string ExpectedReverseRequest(const std::string& session_id) {
  return "POST /reverse HTTP/1.1\r\nUpgrade: PTTH/1.0\r\nConnection: Upgrade\r\nX-Quenta-Purpose: event\r\n"
         "Content-Length: 0\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: " +
         session_id + "\r\nQuenta-ET: 0\r\n\r\n";
}

class QuentaPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver_.Start());
    port_ = std::to_string(receiver_.Port());
  }

  int Push(const std::string& url) { return client_->StartMedia(kLoopback, port_.c_str(), url.c_str()); }

  // Returns once the client has handled everything the receiver sent before:
  // a heartbeat travels behind it on the same channel and its reply comes back.
  void Sync(PushReceiver& receiver) {
    const std::size_t replies = receiver.ReverseReplies().size();
    ASSERT_TRUE(receiver.SendHeartbeat());
    ASSERT_TRUE(receiver.WaitUntil([&] { return receiver.ReverseReplies().size() > replies; }, kWait));
  }
  void Sync() { Sync(receiver_); }

  bool WaitForCount(int code, int count) {
    return receiver_.WaitUntil([&] { return statuses_.Count(code) >= count; }, kWait);
  }

  PushReceiver receiver_{QuietReceiver()};
  std::string port_;
  StatusRecorder statuses_;
  std::unique_ptr<QuentaClient> client_ = std::make_unique<QuentaClient>(QuentaOptions{
      std::chrono::milliseconds(3000), std::chrono::milliseconds(10000), statuses_.Sink()});
};

TEST_F(QuentaPushTest, PushesAndStopSendExactTextsOnOnePersistentConnection) {
  const std::string url = "http://127.0.0.1:9/movie.mp4";
  ASSERT_EQ(Push(url), kMediaOk);
  std::vector<std::string> requests = receiver_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string session_id = client_->SessionId();
  const std::string first_url_id = client_->UrlId();
  EXPECT_EQ(requests[0], ExpectedReverseRequest(session_id));
  const std::string body =
      "Content-Location: " + url + "\r\nStart-Position: 0\r\nContent-URLID: " + first_url_id + "\r\n";
  // The first push is built before the connection exists, so it carries the empty session id.
  EXPECT_EQ(requests[1],
            "POST /play HTTP/1.1\r\nContent-Type: text/parameters\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: \r\nDeviceType: Windows\r\n"
                "Mobile-Devices-Channel: \r\nMobile-Devices-Version: \r\nMobile-Devices-Info: \r\nClient-Info: \r\n"
                "\r\n" +
                body);

  ASSERT_EQ(Push("http://127.0.0.1:9/song.flac"), kMediaOk);
  requests = receiver_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(receiver_.ConnectionsAccepted(), 2u);  // media and reverse connection reused
  EXPECT_TRUE(requests[2].starts_with("POST /music_play HTTP/1.1\r\n"));
  EXPECT_NE(requests[2].find("\r\nX-Quenta-Session-ID: " + session_id + "\r\n"), std::string::npos);
  EXPECT_EQ(client_->SessionId(), session_id);
  EXPECT_NE(client_->UrlId(), first_url_id);
  EXPECT_EQ(receiver_.LastPlay()->url_id, client_->UrlId());

  EXPECT_EQ(client_->StopMedia(), 0);
  requests = receiver_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3], "POST /stop HTTP/1.1\r\nContent-Length: 0\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: " +
                             session_id + "\r\n\r\n");
}

TEST_F(QuentaPushTest, EachPlaybackWordBecomesItsStatusCode) {
  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  ASSERT_TRUE(WaitForCount(601, 1));  // the receiver's own "loading", "playing"
  struct Case {
    const char* word;
    int code;
  };
  const Case cases[] = {
      {"loading", 600},          {"playing", 601},  {"paused", 602},         {"stopped", 603},
      {"stoped", 603},           {"error", 604},    {"playfaile", 604},      {"playfailure", 604},
      {"media_completion", 605}, {"exited", 606},   {"phonevideohide", 606}, {"phonemusichide", 606},
  };
  for (const Case& c : cases) {
    const int before = statuses_.Count(c.code);
    ASSERT_TRUE(receiver_.SendEvent(c.word));
    EXPECT_TRUE(WaitForCount(c.code, before + 1)) << c.word;
  }
  Sync();
  const std::vector<int> seen = statuses_.Codes();
  // An event for another URL id raises nothing, nor does the previous push's id after a new push.
  const std::string first_url_id = client_->UrlId();
  ASSERT_TRUE(receiver_.SendEvent("stopped", "00000000-0000-0000-0000-000000000000"));
  ASSERT_EQ(Push("http://127.0.0.1:9/other.mp4"), kMediaOk);
  ASSERT_TRUE(WaitForCount(601, 3));
  Sync();
  const std::vector<int> after_second_push = statuses_.Codes();
  ASSERT_TRUE(receiver_.SendEvent("paused", first_url_id));
  Sync();
  EXPECT_EQ(statuses_.Codes(), after_second_push);
  EXPECT_EQ(std::vector<int>(after_second_push.begin(), after_second_push.begin() + seen.size()), seen);
}

TEST_F(QuentaPushTest, HeartbeatsAreAnsweredOnceEachHoweverTheyArrive) {
  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  ASSERT_TRUE(WaitForCount(601, 1));  // the receiver's own events are out before raw bytes go in between
  ASSERT_TRUE(receiver_.SendHeartbeat());
  ASSERT_TRUE(receiver_.WaitUntil([&] { return receiver_.ReverseReplies().size() == 1; }, kWait));
  EXPECT_EQ(receiver_.ReverseReplies()[0],
            "HTTP/1.1 200 OK\r\nUpgrade: PTTH/1.0\r\nConnection: Upgrade\r\nX-Quenta-Purpose: event\r\n"
            "Content-Length: 0\r\nUser-Agent: Vantrel3,1\r\nX-Quenta-Session-ID: " +
                client_->SessionId() + "\r\nMobile-Devices-Channel: \r\nMobile-Devices-Version: \r\n\r\n");

  // Split across two sends: still one heartbeat.
  ASSERT_TRUE(receiver_.SendRaw("POST /heart"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(receiver_.SendRaw("bat HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  // Two in one send: two answers.
  const std::string heartbeat = "POST /heartbat HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(receiver_.SendRaw(heartbeat + heartbeat));
  ASSERT_TRUE(receiver_.WaitUntil([&] { return receiver_.ReverseReplies().size() >= 4; }, kWait));
  Sync();
  EXPECT_EQ(receiver_.ReverseReplies().size(), 5u);

  // A playback event split in the middle of its word is reported once.
  const int paused_before = statuses_.Count(602);
  const std::string body = "state: paused\r\nContent-URLID: " + client_->UrlId() + "\r\n";
  const std::string event =
      "POST /event HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::size_t cut = event.find("paused") + 3;
  ASSERT_TRUE(receiver_.SendRaw(event.substr(0, cut)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(receiver_.SendRaw(event.substr(cut)));
  // The status reaches the sink on its own thread: wait for it, then make sure no second one follows.
  EXPECT_TRUE(WaitForCount(602, paused_before + 1));
  Sync();
  EXPECT_EQ(statuses_.Count(602), paused_before + 1);
}

// Messages are examined as they arrive, not once they look like complete HTTP
// messages: a heartbeat with bare line feeds or without its blank line is
// answered, and an event whose Content-Length overstates its body is reported
// at once.
TEST_F(QuentaPushTest, MessagesAreExaminedAsTheyArriveWhateverTheirFraming) {
  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  ASSERT_TRUE(WaitForCount(601, 1));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case heartbeats[] = {
      {"line feeds only", "POST /heartbat HTTP/1.1\nContent-Length: 0\n\n"},
      {"no blank line", "POST /heartbat HTTP/1.1\r\nContent-Length: 0\r\n"},
      {"overstated length", "POST /heartbat HTTP/1.1\r\nContent-Length: 900\r\n\r\n"},
  };
  for (const Case& c : heartbeats) {
    const std::size_t replies = receiver_.ReverseReplies().size();
    ASSERT_TRUE(receiver_.SendRaw(c.bytes)) << c.what;
    EXPECT_TRUE(receiver_.WaitUntil([&] { return receiver_.ReverseReplies().size() == replies + 1; }, kWait)) << c.what;
  }
  const int paused = statuses_.Count(602);
  const std::string body = "state: paused\r\nContent-URLID: " + client_->UrlId() + "\r\n";
  ASSERT_TRUE(receiver_.SendRaw("POST /event HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + body));
  EXPECT_TRUE(WaitForCount(602, paused + 1)) << "an event with an overstated length is reported as it arrives";
  Sync();
  EXPECT_EQ(statuses_.Count(602), paused + 1);
}

TEST_F(QuentaPushTest, NoEventsAreReportedAfterStopMediaUntilTheNextPush) {
  EXPECT_EQ(client_->StopMedia(), 0);  // before any connection: nothing sent, nothing raised
  EXPECT_EQ(receiver_.ConnectionsAccepted(), 0u);
  EXPECT_TRUE(statuses_.Codes().empty());

  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  ASSERT_TRUE(WaitForCount(601, 1));
  EXPECT_EQ(client_->StopMedia(), 0);
  EXPECT_EQ(statuses_.Count(602), 1);  // raised by stopMedia itself
  Sync();
  const std::vector<int> at_stop = statuses_.Codes();
  for (const char* word : {"playing", "paused", "media_completion", "exited"}) ASSERT_TRUE(receiver_.SendEvent(word));
  Sync();
  EXPECT_EQ(statuses_.Codes(), at_stop);

  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  EXPECT_TRUE(WaitForCount(601, 2));
}

TEST_F(QuentaPushTest, TargetChangeReconnectsAndClosesTheOldConnection) {
  PushReceiver other(QuietReceiver());
  ASSERT_TRUE(other.Start());
  const std::string other_port = std::to_string(other.Port());

  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  const std::string first_session = client_->SessionId();
  ASSERT_EQ(client_->StartMedia(kLoopback, other_port.c_str(), "http://127.0.0.1:9/movie.mp4"), kMediaOk);
  const std::string second_session = client_->SessionId();
  EXPECT_NE(second_session, first_session);
  const std::vector<std::string> requests = other.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], ExpectedReverseRequest(second_session));
  // Built before the reconnection: the previous connection's session id.
  EXPECT_NE(requests[1].find("\r\nX-Quenta-Session-ID: " + first_session + "\r\n"), std::string::npos);

  // The first receiver sees both of its connections closed.
  EXPECT_TRUE(receiver_.WaitUntil([&] { return receiver_.OpenReverseChannels() == 0; }, kWait));
  EXPECT_FALSE(receiver_.SendEvent("paused"));

  const int paused = statuses_.Count(602);
  ASSERT_TRUE(other.SendEvent("paused"));
  EXPECT_TRUE(other.WaitUntil([&] { return statuses_.Count(602) == paused + 1; }, kWait));

  // Back to the first receiver: a fresh pair of connections there.
  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  EXPECT_EQ(receiver_.ConnectionsAccepted(), 4u);
  EXPECT_TRUE(other.WaitUntil([&] { return other.OpenReverseChannels() == 0; }, kWait));
}

// The program's callback may wait for the thread that calls startMedia; a
// target change must not wait for the old channel's thread in return.
TEST_F(QuentaPushTest, TargetChangeDoesNotWaitForABusyStatusCallback) {
  PushReceiver other(QuietReceiver());
  ASSERT_TRUE(other.Start());
  std::mutex mutex;
  std::condition_variable wake;
  bool in_callback = false;
  bool released = false;
  bool callback_gave_up = false;  // the caller never came back: it was waiting for this thread
  auto client = std::make_unique<QuentaClient>(
      QuentaOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(10000), [&](int code) {
                      if (code != TARNELS_STATUS_MEDIA_EXITED) return;
                      std::unique_lock lock(mutex);
                      in_callback = true;
                      wake.notify_all();
                      callback_gave_up = !wake.wait_for(lock, kWait, [&] { return released; });
                    }});
  ASSERT_EQ(client->StartMedia(kLoopback, port_.c_str(), "http://127.0.0.1:9/a.mp4"), kMediaOk);
  ASSERT_TRUE(receiver_.SendEvent("exited"));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wake.wait_for(lock, kWait, [&] { return in_callback; }));
  }
  EXPECT_EQ(client->StartMedia(kLoopback, std::to_string(other.Port()).c_str(), "http://127.0.0.1:9/a.mp4"),
            kMediaOk);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  wake.notify_all();
  client.reset();  // joins the old channel's thread
  EXPECT_FALSE(callback_gave_up);
}

TEST_F(QuentaPushTest, ReceiverClosingConnectionsMidPlaybackNeitherCrashesNorHangs) {
  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  ASSERT_TRUE(WaitForCount(601, 1));

  receiver_.CloseReverseChannels();
  ASSERT_TRUE(receiver_.WaitUntil([&] { return receiver_.OpenReverseChannels() == 0; }, kWait));
  // The media connection still works for the stop.
  EXPECT_EQ(client_->StopMedia(), 0);
  EXPECT_EQ(statuses_.Count(602), 1);
  // The next push opens a new event channel, and its events are reported.
  ASSERT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  EXPECT_TRUE(receiver_.WaitUntil([&] { return receiver_.ConnectionsAccepted() == 4u; }, kWait))
      << receiver_.ConnectionsAccepted() << " connections accepted";
  EXPECT_TRUE(WaitForCount(601, 2));

  // Everything closed: a push may fail once, after which it connects afresh.
  receiver_.CloseAllConnections();
  ASSERT_TRUE(receiver_.WaitUntil([&] { return receiver_.OpenReverseChannels() == 0; }, kWait));
  const int after_close = Push("http://127.0.0.1:9/movie.mp4");
  EXPECT_TRUE(after_close == kMediaOk || after_close == kMediaNotAccepted) << after_close;
  if (after_close != kMediaOk) {
    EXPECT_EQ(Push("http://127.0.0.1:9/movie.mp4"), kMediaOk);
  }
  EXPECT_TRUE(WaitForCount(601, 3));
  client_.reset();  // ends its reverse thread while the receiver keeps the channel open
}

TEST(QuentaHeartbeatTest, PeriodicReceiverHeartbeatsAreAllAnswered) {
  PushReceiverOptions options = QuietReceiver();
  options.heartbeat_interval = std::chrono::milliseconds(50);
  PushReceiver receiver(options);
  ASSERT_TRUE(receiver.Start());
  StatusRecorder statuses;
  QuentaClient client(QuentaOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(10000), statuses.Sink()});
  ASSERT_EQ(client.StartMedia(kLoopback, std::to_string(receiver.Port()).c_str(), "http://127.0.0.1:9/a.mp4"), kMediaOk);
  EXPECT_TRUE(receiver.WaitUntil([&] { return receiver.ReverseReplies().size() >= 5; }, kWait));
  for (const std::string& reply : receiver.ReverseReplies()) EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
}

// A receiver that accepts connections but never answers: bounded waits, a
// failed push, and a stop that raises nothing.
TEST(QuentaSilentReceiverTest, UnansweredRequestsFailWithoutHanging) {
  uint16_t bound_port = 0;
  // The kernel completes connections; nobody reads.
  const platform::UniqueFd listener = platform::ListenTcp(kLoopback, 0, 4, &bound_port);
  ASSERT_TRUE(listener);
  const std::string port = std::to_string(bound_port);

  StatusRecorder statuses;
  QuentaClient client(QuentaOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(300), statuses.Sink()});
  EXPECT_EQ(client.StartMedia(kLoopback, port.c_str(), "http://127.0.0.1:9/a.mp4"), kMediaNotAccepted);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(client.StopMedia(), 0);
  EXPECT_TRUE(statuses.Codes().empty());  // no 602 without the receiver's "200 OK"
}

TEST_F(QuentaPushTest, RefusalsAreClearResults) {
  // A URL that would not fit a request is refused before anything is sent.
  EXPECT_EQ(Push("http://127.0.0.1:9/" + std::string(3000, 'a') + ".mp4"), kMediaUrlTooLong);
  EXPECT_EQ(receiver_.ConnectionsAccepted(), 0u);
  EXPECT_EQ(client_->StartMedia(nullptr, port_.c_str(), "http://x/"), kMediaBadArgument);
  EXPECT_EQ(client_->StartMedia(kLoopback, port_.c_str(), nullptr), kMediaBadArgument);
  EXPECT_EQ(Push("http://127.0.0.1:9/a.mp4\r\nX-Injected: 1"), kMediaBadArgument);
  EXPECT_EQ(Push("http://127.0.0.1:9/line\nend.mp4"), kMediaBadArgument);

  // A port nobody listens on.
  int closed_port = 0;
  {
    platform::UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
    closed_port = ntohs(address.sin_port);
  }
  EXPECT_EQ(client_->StartMedia(kLoopback, std::to_string(closed_port).c_str(), "http://x/a.mp4"),
            kMediaConnectFailed);
  EXPECT_EQ(client_->StartMedia("not-an-address", port_.c_str(), "http://x/a.mp4"), kMediaConnectFailed);
  EXPECT_EQ(client_->StopMedia(), 0);
  EXPECT_TRUE(statuses_.Codes().empty());

  // The longest URL whose request fits goes out whole; one byte more is refused.
  std::string longest = "http://127.0.0.1:9/";
  while (BuildPushRequest(client_->SessionId(), std::string(36, '0'), longest + "b").size() <= kMaxRequestBytes)
    longest += "b";
  EXPECT_EQ(Push(longest + "b"), kMediaUrlTooLong);
  ASSERT_EQ(Push(longest), kMediaOk);
  ASSERT_EQ(receiver_.Requests().size(), 2u);
  EXPECT_EQ(receiver_.LastPlay()->url, longest);
}

}  // namespace
}  // namespace tarnels::push
