// Options shared by every side of the reference receiver, and where it writes
// what it saw (the --out folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace receiver {

class Presenter;

struct OutputOptions {
  std::filesystem::path out_dir;  // empty: write nothing
};

// Bytes a sender sent, as valid UTF-8 for the JSON summary: bytes above 127
// as the Latin-1 characters they would be.
std::string JsonSafe(std::string_view bytes);

// Bytes as upper-case hexadecimal, two digits each.
std::string Hex(std::string_view bytes);

// Faults the receiver shows on request, for the sender's error paths.
struct FaultOptions {
  int refuse = 0;          // 453 or 461: refuse the stream request with that status
  int drop_after = 0;      // drop the mirroring connection after this many packets
  bool stall = false;      // never answer the stream request
  bool malformed = false;  // answer with broken texts
};

struct ReceiverOptions {
  std::string name = "tarnel-receiver";
  bool announce = true;
  std::string bind_address = "127.0.0.1";
  uint16_t raop_port = 0;  // 0: any free port
  uint16_t airplay_port = 0;
  uint16_t mirror_port = 0;
  uint16_t quenta_port = 0;
  int width = 1920;  // picture size the receiver reports
  int height = 1080;
  FaultOptions faults;
  OutputOptions output;
  // Plays the picture and the sound as they arrive (--show); null: nowhere.
  // Not owned; it outlives the sides.
  Presenter* presenter = nullptr;
  // A sender began mirroring / its mirroring ended (see MirrorReceiverOptions);
  // on the connection's thread, with the session's number.
  std::function<void(int session)> on_session_started;
  std::function<void(int session)> on_session_ended;
};

}  // namespace receiver
