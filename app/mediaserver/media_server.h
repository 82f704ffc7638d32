// The program's local media server: a small HTTP/1.0 server that hands the
// chosen media file to the receiver, with byte-range starts for seeking.
//
// It runs on its own thread (one event loop), so it never stalls the user
// interface. The chosen file can be changed from any thread at any time; a
// request uses the choice current when it is answered. One request per
// connection; file bodies are sent with sendfile.
//
// Anyone on the LAN can connect, so the server bounds what a peer can hold:
// at most max_connections connections at once (one more is answered 503 and
// closed), head_timeout to send a request, and send_stall_timeout without a
// byte taken while the answer is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/mediaserver/mime_types.h"
#include "app/mediaserver/request.h"
#include "app/mediaserver/response.h"
#include "app/mediaserver/server_context.h"

namespace mediaserver {

inline constexpr std::uint16_t kFirstPort = 8880;

// The port text: the decimal port of the last started server, process-wide;
// "8880" until a server has started. The URL pushed to the receiver uses it.
std::string MediaServerPortText();

class MediaServer {
 public:
  struct Options {
    std::string bind_address = "0.0.0.0";  // all addresses
    std::uint16_t first_port = kFirstPort;
    ParseLimits limits;
    std::chrono::milliseconds head_timeout{30'000};   // to receive a whole request
    std::chrono::milliseconds linger_timeout{2'000};  // to wait for the client's close
    // Longest time the client may take no byte of the answer. A paused player
    // stops reading; after this long it is closed and reconnects with a range,
    // as it does with other servers (nginx's send_timeout is the same 60 s).
    std::chrono::milliseconds send_stall_timeout{60'000};
    std::size_t max_connections = 128;  // a receiver opens a handful
    LogFunction log;                                  // called on the server thread
    std::optional<MimeTypes> mime_types;              // the system's database when empty
  };

  MediaServer();
  explicit MediaServer(Options options);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Starts the server thread if needed, closes any earlier listening socket and
  // listens on the first port from Options::first_port where binding and
  // listening work. Logs the port text. Returns false (and logs why) when no
  // port works. Not to be called from the server thread.
  bool StartMediaServer();
  // Closes the listening socket and every connection, and joins the thread.
  void Stop();

  // Hands over the media root and file ("/" + name); thread-safe. The file is
  // resolved (symbolic links followed) now, when resolved_path is empty.
  void SetMedia(MediaSelection media);
  // Makes path the chosen file: its folder becomes the root; the file is
  // resolved once, now.
  void ChooseFile(std::string_view path);
  MediaSelection Media() const;

  // The bound port, 0 before a successful start.
  std::uint16_t port() const;
  std::string PortText() const;
  // Connections open at this moment.
  std::size_t ConnectionCount() const;

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

// Splits a file path into the media root (its folder without a trailing "/",
// "/" for the top folder) and file ("/" + name), and resolves it: every
// symbolic link followed (empty when the file does not exist). Relative paths
// are taken from the current folder.
MediaSelection SelectionForFile(std::string_view path);
// Fills resolved_path from root + file (symbolic links followed) when it is
// empty and that names an existing regular file.
MediaSelection WithResolvedPath(MediaSelection media);

}  // namespace mediaserver
