// The program's local media server: a small HTTP/1.0 server that hands the
// chosen media file to the receiver, with byte-range starts for seeking.
//
// It runs on its own thread (one event loop), so it never stalls the user
// interface. The chosen file can be changed from any thread at any time; a
// request uses the choice current when it is answered. One request per
// connection; file bodies are sent with sendfile.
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

  // Hands over the media root and file ("/" + name); thread-safe.
  void SetMedia(MediaSelection media);
  // Makes path the chosen file: its folder becomes the root.
  void ChooseFile(std::string_view path);
  MediaSelection Media() const;

  // The bound port, 0 before a successful start.
  std::uint16_t port() const;
  std::string PortText() const;

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

// Splits a file path into the media root (its folder without a trailing "/",
// "/" for the top folder) and file ("/" + name). Relative paths are taken from
// the current folder.
MediaSelection SelectionForFile(std::string_view path);

}  // namespace mediaserver
