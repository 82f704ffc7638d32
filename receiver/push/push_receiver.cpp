/*
 * Runs the push side's TCP server. An accept thread gives each connection its own Serve thread,
 * which frames the bytes into messages with WireFramer and hands each one to HandleRequest. A
 * "POST /reverse" marks its connection as a reverse channel; after that, every message on it is
 * stored as a reply and gets no answer. Events, heartbeats and raw bytes go out on all such
 * channels through SendToReverse. mutex_ guards the records and links_, and every change notifies
 * changed_, which WaitUntil waits on; each Link's write_mutex keeps concurrent writers on one
 * socket from interleaving.
 */
#include "platform/tcp.h"
#include "receiver/push/push_receiver.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "receiver/push/http_wire.h"
#include "receiver/wait_until.h"

namespace receiver::push {
namespace {

// Bounds each poll so that the accept and serve loops notice a stop request within this time.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(200);
// The empty 200 answer shared by play and stop requests.
constexpr std::string_view kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

using platform::SendAll;

// True only when poll reports readiness within timeout; a timeout, an error or EINTR all give
// false, and callers simply go round their loop again.
bool Readable(int fd, std::chrono::milliseconds timeout) {
  pollfd waiter{fd, POLLIN, 0};
  return ::poll(&waiter, 1, static_cast<int>(timeout.count())) > 0;
}

// With no CRLF, find gives npos and substr keeps the whole message.
std::string FirstLine(std::string_view message) { return std::string(message.substr(0, message.find("\r\n"))); }

}  // namespace

// One accepted connection, held by its Serve thread, by links_ and by any SendToReverse snapshot,
// so its socket stays open until the last holder lets go.
struct PushReceiver::Link {
  platform::UniqueFd fd;
  std::mutex write_mutex;     // events, heartbeats and answers may come from several threads
  bool reverse = false;       // guarded by PushReceiver::mutex_
  std::string session_id;     // guarded by PushReceiver::mutex_
  // Atomic because SendToReverse and OpenReverseChannels read it while Serve sets it; closing
  // links are skipped even before they leave links_.
  std::atomic<bool> done{false};
};

PushReceiver::PushReceiver(PushReceiverOptions options) : options_(std::move(options)) {}

PushReceiver::~PushReceiver() { Stop(); }

// Backlog 16; port_ receives the bound port, which is the only way to learn it when options ask
// for port 0.
bool PushReceiver::Start() {
  listener_ = platform::ListenTcp(options_.bind_address, options_.port, 16, &port_);
  if (!listener_) return false;
  Note("quenta listening on " + options_.bind_address + ":" + std::to_string(port_));
  // Started only after listener_ is set, because AcceptLoop polls and accepts on it.
  accept_ = std::jthread([this](const std::stop_token& stop) { AcceptLoop(stop); });
  if (options_.heartbeat_interval.count() > 0) {
    heartbeat_ = std::jthread([this](const std::stop_token& stop) {
      std::mutex wait_mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(wait_mutex);
      // The predicate never holds, so wait_for returns false both on timeout and on a stop
      // request; the stop check inside tells the two apart, and each timeout sends one heartbeat.
      while (!wake.wait_for(lock, stop, options_.heartbeat_interval, [] { return false; })) {
        if (stop.stop_requested()) break;
        // wait_mutex only serves the wait, so it is released while the heartbeat is written.
        lock.unlock();
        SendHeartbeat();
        lock.lock();
      }
    });
  }
  return true;
}

// Order matters. The accept thread ends first so no new connection or Serve thread appears, and
// playback ends before sockets close. shutdown makes each Serve's recv return 0 so the threads
// exit.
void PushReceiver::Stop() {
  if (accept_.joinable()) {
    accept_.request_stop();
    accept_.join();
  }
  if (heartbeat_.joinable()) {
    heartbeat_.request_stop();
    heartbeat_.join();
  }
  EndPlayback();
  CloseAllConnections();
  std::list<std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connection_threads_);
  }
  // Each jthread's destructor requests stop and joins; this runs outside mutex_ because each Serve
  // takes mutex_ as it ends.
  threads.clear();  // joins
  listener_.reset();
}

void PushReceiver::AcceptLoop(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    if (!Readable(listener_.get(), kStopCheckInterval)) continue;
    platform::UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept is skipped and the loop polls again.
    if (!fd) continue;
    auto link = std::make_shared<Link>();
    link->fd = std::move(fd);
    // The link and its thread are added under one lock, so Stop's swap of connection_threads_ sees
    // every started thread.
    std::lock_guard lock(mutex_);
    ++connections_accepted_;
    links_.push_back(link);
    connection_threads_.emplace_back([this, link](const std::stop_token& s) { Serve(link, s); });
    changed_.notify_all();
  }
}

// One framer per connection, so a message split across recv calls is joined before it is handled;
// messages is cleared before each read.
void PushReceiver::Serve(const std::shared_ptr<Link>& link, const std::stop_token& stop) {
  WireFramer framer;
  std::vector<std::string> messages;
  char chunk[4096];
  while (!stop.stop_requested()) {
    if (!Readable(link->fd.get(), kStopCheckInterval)) continue;
    const ssize_t count = ::recv(link->fd.get(), chunk, sizeof chunk, 0);
    if (count < 0 && errno == EINTR) continue;
    // Zero means the peer closed; any error other than EINTR also ends the connection.
    if (count <= 0) break;
    messages.clear();
    framer.Append(std::string_view(chunk, static_cast<std::size_t>(count)), messages);
    for (const std::string& message : messages) HandleRequest(link, message);
  }
  // done is set before removal, so a SendToReverse snapshot taken in between skips this link.
  link->done = true;
  std::lock_guard lock(mutex_);
  links_.remove(link);
  changed_.notify_all();
}

// Every message on a normal link is recorded before dispatch. On a reverse link, messages are the
// sender's replies and are stored in reverse_replies_ unanswered.
void PushReceiver::HandleRequest(const std::shared_ptr<Link>& link, const std::string& message) {
  const std::string line = FirstLine(message);
  {
    std::lock_guard lock(mutex_);
    if (link->reverse) {
      reverse_replies_.push_back(message);
      changed_.notify_all();
      return;
    }
    requests_.push_back(message);
    changed_.notify_all();
  }
  Note("request: " + line);
  // Holds write_mutex so this answer cannot interleave with an event or heartbeat written to the
  // same socket from another thread.
  auto answer = [&](std::string_view text) {
    std::lock_guard write(link->write_mutex);
    SendAll(link->fd.get(), text);
  };
  // The trailing space in each prefix makes the path match exactly; "POST /reverse2 HTTP/1.1"
  // falls through to 404.
  if (line.starts_with("POST /reverse ")) {
    {
      std::lock_guard lock(mutex_);
      // Set under mutex_ because SendToReverse and OpenReverseChannels read it from other threads;
      // a missing session header stores an empty id.
      link->reverse = true;
      link->session_id = FieldValue(message, "X-Quenta-Session-ID").value_or("");
    }
    answer("HTTP/1.1 101 Switching Protocols\r\nUpgrade: PTTH/1.0\r\nConnection: Upgrade\r\n\r\n");
  } else if (line.starts_with("POST /play ") || line.starts_with("POST /music_play ")) {
    // Content-Location and Content-URLID are looked up in the body, the session id in the whole
    // message.
    const std::string_view body = MessageBody(message);
    PlayRequest play{line, FieldValue(body, "Content-Location").value_or(""),
                     FieldValue(body, "Content-URLID").value_or(""),
                     FieldValue(message, "X-Quenta-Session-ID").value_or("")};
    // Joins any running playback first, so an earlier push can no longer send events after this
    // one is recorded.
    EndPlayback();
    {
      std::lock_guard lock(mutex_);
      last_play_ = play;  // recorded before the answer, so the sender sees it once answered
      changed_.notify_all();
    }
    answer(kOk);
    // Started only after the 200 is written, so the sender gets its answer before the new
    // playback's "loading" event.
    BeginPlayback(std::move(play));
  } else if (line.starts_with("POST /stop ")) {
    // Playback is joined before "stopped" is sent, so no leftover "playing" or "media_completion"
    // follows it.
    EndPlayback();
    SendEvent("stopped");
    answer(kOk);
  } else {
    answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  }
}

// Under playback_mutex_ together with EndPlayback; if playback_ were still joinable, jthread move
// assignment would request stop and join it first.
void PushReceiver::BeginPlayback(PlayRequest play) {
  std::lock_guard playback_lock(playback_mutex_);
  playback_ = std::jthread([this, play = std::move(play)](const std::stop_token& stop) { Playback(play, stop); });
}

void PushReceiver::EndPlayback() {
  std::lock_guard playback_lock(playback_mutex_);
  if (playback_.joinable()) {
    playback_.request_stop();
    playback_.join();
  }
}

// Sends "loading", then "playing" once the first range arrives (or at once when fetching is off),
// stores the fetch result, then waits play_time before "media_completion". A fetch cut short by a
// stop sends no "error", and a stop during the wait sends no completion.
void PushReceiver::Playback(const PlayRequest& play, const std::stop_token& stop) {
  SendEvent("loading", play.url_id);
  if (options_.fetch_media) {
    FetchResult result = FetchMedia(play.url, options_.fetch, stop, [&] { SendEvent("playing", play.url_id); });
    Note("fetch " + play.url + ": " + (result.ok ? "ok" : result.error) + ", " + std::to_string(result.fetched_bytes) +
         " of " + std::to_string(result.total_bytes) + " bytes in " + std::to_string(result.range_requests) +
         " range requests");
    const bool ok = result.ok;
    {
      std::lock_guard lock(mutex_);
      last_fetch_ = std::move(result);
      changed_.notify_all();
    }
    if (!ok) {
      if (!stop.stop_requested()) SendEvent("error", play.url_id);
      return;
    }
  } else {
    SendEvent("playing", play.url_id);
  }
  if (options_.play_time.count() > 0) {
    std::unique_lock lock(playback_wait_mutex_);
    // playback_wait_ is never notified, so only play_time passing or a stop request ends this
    // wait.
    playback_wait_.wait_for(lock, stop, options_.play_time, [] { return false; });
  }
  if (!stop.stop_requested() && options_.report_completion) SendEvent("media_completion", play.url_id);
}

// Uses the last push's url_id, which is empty before any push.
bool PushReceiver::SendEvent(std::string_view word) {
  std::string url_id;
  {
    std::lock_guard lock(mutex_);
    if (last_play_) url_id = last_play_->url_id;
  }
  return SendEvent(word, url_id);
}

// For "playing" and url id "7", the body "state: playing\r\nContent-URLID: 7\r\n" is 34 bytes, so
// Content-Length is 34.
bool PushReceiver::SendEvent(std::string_view word, std::string_view url_id) {
  const std::string body = "state: " + std::string(word) + "\r\nContent-URLID: " + std::string(url_id) + "\r\n";
  const std::string event = "POST /event HTTP/1.1\r\nContent-Type: text/parameters\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
  const bool sent = SendToReverse(event);
  {
    std::lock_guard lock(mutex_);
    // Recorded even when no reverse channel took it, so EventsSent lists every attempt.
    events_sent_.emplace_back(word);
    changed_.notify_all();
  }
  Note("event " + std::string(word) + (sent ? "" : " (no reverse channel)"));
  return sent;
}

bool PushReceiver::SendHeartbeat() {
  return SendToReverse("POST /heartbat HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
}

bool PushReceiver::SendRaw(std::string_view bytes) { return SendToReverse(bytes); }

// Snapshots the open reverse links under mutex_ and writes outside it, so a slow socket never
// blocks request handling. Writing SendAll before "|| sent" makes every link get the bytes; the
// result is true if any write succeeded.
bool PushReceiver::SendToReverse(std::string_view bytes) {
  std::vector<std::shared_ptr<Link>> reverse;
  {
    std::lock_guard lock(mutex_);
    for (const auto& link : links_) {
      if (link->reverse && !link->done) reverse.push_back(link);
    }
  }
  bool sent = false;
  for (const auto& link : reverse) {
    std::lock_guard write(link->write_mutex);
    sent = SendAll(link->fd.get(), bytes) || sent;
  }
  return sent;
}

// shutdown instead of close keeps each descriptor owned by its Link; that link's Serve then reads
// end of stream and removes it.
void PushReceiver::CloseReverseChannels() {
  std::lock_guard lock(mutex_);
  for (const auto& link : links_) {
    if (link->reverse) ::shutdown(link->fd.get(), SHUT_RDWR);
  }
}

void PushReceiver::CloseAllConnections() {
  std::lock_guard lock(mutex_);
  for (const auto& link : links_) ::shutdown(link->fd.get(), SHUT_RDWR);
}

std::vector<std::string> PushReceiver::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> PushReceiver::ReverseReplies() const {
  std::lock_guard lock(mutex_);
  return reverse_replies_;
}

std::vector<std::string> PushReceiver::EventsSent() const {
  std::lock_guard lock(mutex_);
  return events_sent_;
}

std::optional<PlayRequest> PushReceiver::LastPlay() const {
  std::lock_guard lock(mutex_);
  return last_play_;
}

std::size_t PushReceiver::ConnectionsAccepted() const {
  std::lock_guard lock(mutex_);
  return connections_accepted_;
}

// Counts links that are reverse and whose Serve loop has not finished.
std::size_t PushReceiver::OpenReverseChannels() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& link : links_) count += link->reverse && !link->done ? 1 : 0;
  return count;
}

std::optional<FetchResult> PushReceiver::LastFetch() const {
  std::lock_guard lock(mutex_);
  return last_fetch_;
}

// Each recorded request, reply, event, play, fetch or link change notifies changed_, and the
// condition is re-checked then.
bool PushReceiver::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  return receiver::WaitUntil(mutex_, changed_, condition, timeout);
}

// Uses its own connection, unrelated to the listener. A connect or send failure gives an empty
// owner, and any socket already opened closes as fd is destroyed.
platform::UniqueFd PushReceiver::SendOccupy(const std::string& host, uint16_t port) {
  platform::UniqueFd fd = platform::ConnectTcp(host, port);
  if (!fd) return {};
  if (!SendAll(fd.get(), "POST /occupy HTTP/1.1\r\nContent-Length: 0\r\nUser-Agent: tarnel-receiver\r\n\r\n"))
    return {};
  return fd;
}

// Called from every thread here with no lock, so the log callback must cope with concurrent calls.
void PushReceiver::Note(const std::string& line) {
  if (options_.log) options_.log(line);
}


}  // namespace receiver::push
