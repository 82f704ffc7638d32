/*
 * Runs the HTTP server on one thread of its own, driven by a Boost.Asio io_context, and keeps the
 * chosen media file in the shared ServerContext. MediaServer only forwards to its Loop.
 * Loop::Start creates the io_context and thread on first use, then opens the listener by posting
 * work to the loop thread and blocking on a future, so Start and Stop must not run on that thread.
 * Selections are normalised and resolved with std::filesystem on the caller's thread before the
 * context receives them. The last bound port also goes into a process-wide atomic for
 * MediaServerPortText.
 */
#include "app/mediaserver/media_server.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "app/mediaserver/listen_socket.h"

namespace mediaserver {
namespace {

// Shared by every MediaServer in the process and written by each successful OpenListener, so with
// several servers it holds the port of the one that opened last.
std::atomic<std::uint16_t> g_port_text{kFirstPort};

}  // namespace

std::string MediaServerPortText() { return std::to_string(g_port_text.load()); }

MediaSelection SelectionForFile(std::string_view path) {
  std::error_code error;
  // If absolute() fails the selection stays empty. lexically_normal then removes "." and ".."
  // without touching the disk: "music/../a.mp3" run from /home/u gives root "/home/u" and file
  // "/a.mp3".
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return {};
  absolute = absolute.lexically_normal();
  const std::string name = absolute.filename().string();
  // A path ending in a separator has an empty file name after normalising, so it yields an empty
  // selection.
  if (name.empty()) return {};
  std::string root = absolute.parent_path().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return WithResolvedPath({root, "/" + name, {}});
}

MediaSelection WithResolvedPath(MediaSelection media) {
  // A selection that is already resolved, or that lacks a root or a file, is returned untouched,
  // so a resolved_path supplied by the caller is never replaced.
  if (!media.resolved_path.empty() || media.root.empty() || media.file.empty()) return media;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(media.root + media.file, error);
  // canonical follows every symbolic link and fails for a missing file. On that failure, or for a
  // folder or other non-regular file, resolved_path stays empty.
  if (!error && std::filesystem::is_regular_file(resolved, error)) media.resolved_path = resolved.string();
  return media;
}

// The event loop, its thread, and the listening socket. Everything under the
// io_context is touched only on the loop thread.
class MediaServer::Loop {
 public:
  // context_ can read options_ here because options_ is declared first and so is built first. The
  // MIME table is moved out of the options when it is given; otherwise the system database is
  // loaded.
  explicit Loop(Options options)
      : options_(std::move(options)),
        context_(std::make_shared<ServerContext>(
            options_.mime_types ? std::move(*options_.mime_types) : MimeTypes::LoadSystem(), options_.limits,
            ConnectionLimits{options_.head_timeout, options_.linger_timeout, options_.send_stall_timeout,
                             options_.max_connections},
            options_.log)) {}

  ~Loop() { Stop(); }

  // The work guard keeps run() from returning while nothing is pending, so the thread outlives
  // each listener. A repeated Start reuses the same thread and only reopens the listener.
  bool Start() {
    if (!thread_.joinable()) {
      io_ = std::make_unique<boost::asio::io_context>(1);
      work_.emplace(io_->get_executor());
      thread_ = std::jthread([this] { Run(); });
    }
    return RunOnLoop([this] { return OpenListener(); });
  }

  void Stop() {
    if (!thread_.joinable()) return;
    // The listener is closed on the loop thread first, because the acceptor belongs to that
    // thread. Only then is the guard dropped and the loop stopped and joined.
    RunOnLoop([this] {
      if (listener_) listener_->Close();
      listener_.reset();
      return true;
    });
    work_.reset();
    io_->stop();
    thread_.join();
    // Destroying the loop destroys the pending operations of every connection,
    // which closes their sockets and files.
    io_.reset();
    // g_port_text is left unchanged, so MediaServerPortText still reports the last bound port
    // after Stop.
    port_ = 0;
  }

  ServerContext& context() { return *context_; }
  std::uint16_t port() const { return port_.load(); }

 private:
  void Run() {
    // sendfile has no MSG_NOSIGNAL: a client that leaves mid-body must give
    // EPIPE on this thread, not end the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The mask is per thread, so SIGPIPE stays unblocked on the other threads of the process.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    io_->run();
  }

  // Posts function to the loop and blocks until it has run. Capturing done and function by
  // reference works because the caller waits in get() for the whole call. From the loop thread
  // itself the posted handler could never run, so the caller would wait forever.
  template <typename Function>
  bool RunOnLoop(Function function) {
    std::promise<bool> done;
    std::future<bool> result = done.get_future();
    boost::asio::post(*io_, [&done, &function] { done.set_value(function()); });
    return result.get();
  }

  bool OpenListener() {
    // The earlier listener is closed before the port search starts, so its port can be bound
    // again.
    if (listener_) listener_->Close();
    listener_.reset();
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(options_.bind_address, ec);
    if (ec) {
      context_->Log("media server: bad address " + options_.bind_address);
      return false;
    }
    std::string error;
    listener_ = CListenSocket::Open(*io_, address, options_.first_port, context_, &error);
    if (!listener_) {
      context_->Log("media server: cannot listen from port " + std::to_string(options_.first_port) + ": " + error);
      return false;
    }
    port_ = listener_->port();
    g_port_text = listener_->port();
    // The bare port number is what gets logged as the port text.
    context_->Log(std::to_string(listener_->port()));
    listener_->Accept();
    return true;
  }

  Options options_;
  std::shared_ptr<ServerContext> context_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::shared_ptr<CListenSocket> listener_;
  std::atomic<std::uint16_t> port_{0};
  std::jthread thread_;
};

MediaServer::MediaServer() : MediaServer(Options{}) {}
MediaServer::MediaServer(Options options) : loop_(std::make_unique<Loop>(std::move(options))) {}
MediaServer::~MediaServer() = default;

bool MediaServer::StartMediaServer() { return loop_->Start(); }
void MediaServer::Stop() { loop_->Stop(); }
void MediaServer::SetMedia(MediaSelection media) { loop_->context().SetMedia(WithResolvedPath(std::move(media))); }
void MediaServer::ChooseFile(std::string_view path) { SetMedia(SelectionForFile(path)); }
MediaSelection MediaServer::Media() const { return loop_->context().Media(); }
std::uint16_t MediaServer::port() const { return loop_->port(); }
std::string MediaServer::PortText() const { return std::to_string(port()); }
std::size_t MediaServer::ConnectionCount() const { return loop_->context().connection_count(); }

}  // namespace mediaserver
