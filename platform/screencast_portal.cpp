/*
 * Drives the freedesktop ScreenCast portal over the user's session D-Bus with sd-bus.
 * StartPortalScreenCast first reads the portal's properties, then sends CreateSession,
 * SelectSources and Start through PortalClient::Call. Call subscribes to the Request object's
 * Response signal before sending, then pumps the bus until that answer arrives or a deadline
 * passes. OpenPipeWireRemote is a plain method call on the same connection. That connection is
 * then given to BusPortalSession, which keeps the portal session alive and watches for its Closed
 * signal. Small RAII wrappers release buses, messages, slots and errors.
 */
#include "platform/screencast_portal.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <optional>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";
// Ten seconds in microseconds, used only for the method reply. The Response that follows is waited
// for separately, with its own timeout.
constexpr uint64_t kCallTimeoutUsec = 10'000'000;  // the portal answers a call at once; the user answers later
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kPersistUntilRevoked = 2;

// Flush before closing, so a Close call still queued at destruction is sent.
struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

class BusError {
 public:
  ~BusError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  // Prefers the D-Bus error text. Otherwise it shows the negated return code, so -110 gives "error
  // 110".
  std::string Text(int result) const {
    if (error_.message != nullptr) return error_.message;
    return std::string("error ") + std::to_string(-result);
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

BusPtr OpenUserBus(std::string* error) {
  sd_bus* bus = nullptr;
  const int result = sd_bus_open_user(&bus);
  if (result < 0) {
    if (error != nullptr) *error = "no D-Bus session bus (" + std::to_string(-result) + ")";
    return nullptr;
  }
  return BusPtr(bus);
}

// Returns nullopt on any failure, including when no portal owns the name. T must match the D-Bus
// type character.
template <typename T>
std::optional<T> PortalProperty(sd_bus* bus, const char* name, char type) {
  BusError error;
  T value{};
  if (sd_bus_get_property_trivial(bus, kPortal, kPortalPath, kScreenCast, name, error.get(), type, &value) < 0)
    return std::nullopt;
  return value;
}

// Appends one {sv} entry to an open a{sv}; `type` is the value's D-Bus type.
template <typename T>
int AppendOption(sd_bus_message* message, const char* key, const char* type, T value) {
  // The value is wrapped in a variant of `type`, as the portal options dictionary requires.
  return sd_bus_message_append(message, "{sv}", key, type, value);
}

// What a Request object answered: 0 success, 1 cancelled by the user, 2 other.
struct Answer {
  // Defaults to 2 so an answer whose code cannot be read counts as a refusal.
  uint32_t code = 2;
  MessagePtr results;  // positioned at the a{sv} of results
};

// Reads a{sv} results, calling visit(key, message) with the message at each
// value's variant; visit reads the variant or leaves it to be skipped.
template <typename Visit>
bool ReadResults(sd_bus_message* message, Visit visit) {
  if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return false;
  // The loop ends when enter returns 0, at the end of the array. When visit returns false, the
  // variant is skipped so the reader is at the entry's end before exiting it.
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read_basic(message, 's', &key) < 0) return false;
    if (!visit(std::string(key), message)) sd_bus_message_skip(message, "v");
    if (sd_bus_message_exit_container(message) < 0) return false;
  }
  return sd_bus_message_exit_container(message) >= 0;
}

bool ReadStringVariant(sd_bus_message* message, std::string& out) {
  const char* value = nullptr;
  if (sd_bus_message_enter_container(message, 'v', "s") < 0) return false;
  if (sd_bus_message_read_basic(message, 's', &value) < 0) return false;
  // `out` is assigned only once both the variant and the string have been read.
  out = value;
  sd_bus_message_exit_container(message);
  return true;
}

// One connection to the portal, for the requests of one screen cast.
class PortalClient {
 public:
  explicit PortalClient(BusPtr bus) : bus_(std::move(bus)) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus_.get(), &unique) >= 0 && unique != nullptr) {
      // The portal's request path uses the unique name without ':' and with '.' turned into '_'.
      // For example ":1.42" becomes "1_42", giving .../request/1_42/vantrel1.
      sender_ = unique[0] == ':' ? unique + 1 : unique;
      std::replace(sender_.begin(), sender_.end(), '.', '_');
    }
  }
  sd_bus* bus() const { return bus_.get(); }
  BusPtr TakeBus() { return std::move(bus_); }

  // Calls method with arguments added by `append` (after which this adds
  // the options' handle_token and closes them), then waits for the Request's
  // Response. `append` must leave an a{sv} open.
  template <typename Append>
  std::optional<Answer> Call(const char* method, Append append, std::chrono::milliseconds timeout,
                             std::string* error) {
    // The counter makes each call's request path unique on this connection.
    const std::string token = "vantrel" + std::to_string(++tokens_);
    const std::string expected_path = std::string(kPortalPath) + "/request/" + sender_ + "/" + token;
    ResponseSlot slot;
    // The watch is set before the call, so a Response sent before the reply is handled is not
    // missed.
    if (!Watch(expected_path, slot)) return Fail(error, std::string(method) + ": cannot watch the portal's answer");

    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus(), &raw, kPortal, kPortalPath, kScreenCast, method) < 0)
      return Fail(error, std::string(method) + ": cannot build the call");
    MessagePtr call(raw);
    int r = append(call.get());
    if (r >= 0) r = AppendOption(call.get(), "handle_token", "s", token.c_str());
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    if (r < 0) return Fail(error, std::string(method) + ": cannot build the call");
    BusError bus_error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus(), call.get(), kCallTimeoutUsec, bus_error.get(), &raw_reply);
    const MessagePtr reply(raw_reply);
    if (r < 0) return Fail(error, std::string(method) + " failed: " + bus_error.Text(r));
    const char* handle = nullptr;
    if (sd_bus_message_read_basic(reply.get(), 'o', &handle) >= 0 && handle != nullptr && expected_path != handle) {
      // An older portal names its Request objects itself.
      slot.match.reset();
      if (!Watch(handle, slot)) return Fail(error, std::string(method) + ": cannot watch the portal's answer");
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    // sd_bus_process runs OnResponse when the signal is dispatched. A positive return means work
    // was done, so it loops without waiting. When the bus is idle, it waits only for the time left
    // before the deadline.
    while (!slot.answer) {
      r = sd_bus_process(bus(), nullptr);
      if (r < 0) return Fail(error, std::string(method) + ": the session bus broke");
      if (r > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Fail(error, std::string(method) + ": no answer from the desktop in time");
      sd_bus_wait(bus(), static_cast<uint64_t>(left.count()));
    }
    // The answer's message is left just past the code, at the results dictionary.
    return std::move(slot.answer);
  }

 private:
  struct ResponseSlot {
    SlotPtr match;
    std::optional<Answer> answer;
  };

  // userdata is the ResponseSlot on Call's stack. The match is freed with it, so the callback
  // cannot outlive it. A reference is taken so the results outlive dispatch.
  static int OnResponse(sd_bus_message* message, void* userdata, sd_bus_error* /*error*/) {
    auto* slot = static_cast<ResponseSlot*>(userdata);
    Answer answer;
    if (sd_bus_message_read_basic(message, 'u', &answer.code) < 0) answer.code = 2;
    answer.results.reset(sd_bus_message_ref(message));
    slot->answer = std::move(answer);
    return 0;
  }

  bool Watch(const std::string& path, ResponseSlot& slot) {
    sd_bus_slot* raw = nullptr;
    if (sd_bus_match_signal(bus(), &raw, kPortal, path.c_str(), kRequest, "Response", OnResponse, &slot) < 0)
      return false;
    slot.match.reset(raw);
    return true;
  }

  // nullopt_t converts to the std::optional<Answer> that Call returns.
  static std::nullopt_t Fail(std::string* error, std::string why) {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  }

  BusPtr bus_;
  std::string sender_;
  int tokens_ = 0;
};

// Keeps the bus connection (the portal ends the session when it closes) and
// notices the desktop's end of the session.
class BusPortalSession final : public PortalSession {
 public:
  BusPortalSession(BusPtr bus, std::string handle) : bus_(std::move(bus)), handle_(std::move(handle)) {
    sd_bus_slot* raw = nullptr;
    if (sd_bus_match_signal(bus_.get(), &raw, kPortal, handle_.c_str(), kSession, "Closed", OnClosed, this) >= 0)
      closed_match_.reset(raw);
  }
  // The match is dropped first so OnClosed cannot run on this object while it is destroyed. Close
  // is sent only if the desktop has not ended the session; bus_ then flushes and closes.
  ~BusPortalSession() override {
    closed_match_.reset();
    if (!closed_) {
      BusError error;
      sd_bus_call_method(bus_.get(), kPortal, handle_.c_str(), kSession, "Close", error.get(), nullptr, "");
    }
  }
  bool Closed() override {
    // Dispatches everything already pending without waiting, and stops as soon as Closed has been
    // seen.
    while (!closed_ && sd_bus_process(bus_.get(), nullptr) > 0) {
    }
    return closed_;
  }

 private:
  static int OnClosed(sd_bus_message* /*message*/, void* userdata, sd_bus_error* /*error*/) {
    static_cast<BusPortalSession*>(userdata)->closed_ = true;
    return 0;
  }

  BusPtr bus_;
  std::string handle_;
  SlotPtr closed_match_;
  bool closed_ = false;
};

std::string AnswerError(const char* step, uint32_t code) {
  // Code 1 is the user's cancel; every other nonzero code is reported as a refusal.
  return std::string(step) + (code == 1 ? ": the user cancelled the screen sharing" : ": the desktop refused");
}

}  // namespace

const char* PortalSourceName(PortalSource source) {
  switch (source) {
    case PortalSource::kMonitor:
      return "screen";
    case PortalSource::kWindow:
      return "window";
    case PortalSource::kVirtual:
      return "virtual screen";
  }
  return "?";
}

uint32_t PortalAvailableSources() {
  // Uses its own short-lived connection. It returns 0 when there is no bus or the property cannot
  // be read.
  const BusPtr bus = OpenUserBus(nullptr);
  if (!bus) return 0;
  return PortalProperty<uint32_t>(bus.get(), "AvailableSourceTypes", 'u').value_or(0);
}

PortalResult StartPortalScreenCast(const PortalRequest& request) {
  PortalResult result;
  BusPtr bus = OpenUserBus(&result.error);
  if (!bus) return result;
  const std::optional<uint32_t> version = PortalProperty<uint32_t>(bus.get(), "version", 'u');
  // Unreadable source and cursor masks count as 0. A 0 source mask then rejects every request
  // below.
  const uint32_t sources = PortalProperty<uint32_t>(bus.get(), "AvailableSourceTypes", 'u').value_or(0);
  const uint32_t cursors = PortalProperty<uint32_t>(bus.get(), "AvailableCursorModes", 'u').value_or(0);
  if (!version) {
    result.error = "no ScreenCast portal on the session bus (is xdg-desktop-portal with a backend for this desktop "
                   "installed?)";
    return result;
  }
  // Bit test on the mask: asking for kVirtual (4) when the portal offers 3 fails with "(it offers
  // source types 3)".
  if ((sources & static_cast<uint32_t>(request.source)) == 0) {
    result.error = std::string("this desktop's ScreenCast portal cannot share a ") +
                   PortalSourceName(request.source) + " (it offers source types " + std::to_string(sources) + ")";
    return result;
  }
  PortalClient client(std::move(bus));
  // Used for the steps the desktop answers without the user.
  constexpr auto kQuick = std::chrono::seconds(10);
  // No answer (error already set), or an answer other than success.
  const auto Refused = [&](const std::optional<Answer>& answer, const char* step) {
    // Call has already set the error when there is no answer; only a nonzero code needs a message
    // here.
    if (answer && answer->code != 0) result.error = AnswerError(step, answer->code);
    return !answer || answer->code != 0;
  };

  // CreateSession(a{sv}) -> session_handle
  std::optional<Answer> answer = client.Call(
      "CreateSession",
      [](sd_bus_message* m) {
        int r = sd_bus_message_open_container(m, 'a', "{sv}");
        // The portal reports the resulting session path in the answer's "session_handle".
        if (r >= 0) r = AppendOption(m, "session_handle_token", "s", "vantrel");
        return r;
      },
      kQuick, &result.error);
  if (Refused(answer, "CreateSession")) return result;
  std::string session;
  ReadResults(answer->results.get(), [&](const std::string& key, sd_bus_message* m) {
    return key == "session_handle" && ReadStringVariant(m, session);
  });
  if (session.empty()) {
    result.error = "CreateSession: the portal named no session";
    return result;
  }

  // SelectSources(o session, a{sv})
  answer = client.Call(
      "SelectSources",
      [&](sd_bus_message* m) {
        int r = sd_bus_message_append_basic(m, 'o', session.c_str());
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
        if (r >= 0) r = AppendOption(m, "types", "u", static_cast<uint32_t>(request.source));
        // One source only, which matches reading just the first stream from Start.
        if (r >= 0) r = AppendOption(m, "multiple", "b", 0);
        // The cursor mode is sent only when asked for and offered; otherwise it is left out and
        // the portal chooses.
        if (r >= 0 && request.embed_pointer && (cursors & kCursorEmbedded) != 0)
          r = AppendOption(m, "cursor_mode", "u", kCursorEmbedded);
        // persist_mode and restore_token are sent only to portals of version 4 or later; older
        // ones get neither.
        if (r >= 0 && *version >= 4) r = AppendOption(m, "persist_mode", "u", kPersistUntilRevoked);
        if (r >= 0 && *version >= 4 && !request.restore_token.empty())
          r = AppendOption(m, "restore_token", "s", request.restore_token.c_str());
        return r;
      },
      kQuick, &result.error);
  if (Refused(answer, "SelectSources")) return result;

  // Start(o session, s parent_window, a{sv}) -> streams, restore_token. The
  // desktop shows its picker here.
  answer = client.Call(
      "Start",
      [&](sd_bus_message* m) {
        int r = sd_bus_message_append_basic(m, 'o', session.c_str());
        // An empty parent window: there is no window to attach the picker to.
        if (r >= 0) r = sd_bus_message_append_basic(m, 's', "");
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
        return r;
      },
      request.answer_timeout, &result.error);
  if (Refused(answer, "Start")) return result;
  PortalStream stream;
  bool have_stream = false;
  ReadResults(answer->results.get(), [&](const std::string& key, sd_bus_message* m) {
    if (key == "restore_token") return ReadStringVariant(m, stream.restore_token);
    if (key != "streams") return false;
    // The streams arrive as a variant holding an array of (node, properties).
    if (sd_bus_message_enter_container(m, 'v', "a(ua{sv})") < 0) return false;
    if (sd_bus_message_enter_container(m, 'a', "(ua{sv})") < 0) return false;
    // The first stream: one source was asked for.
    if (sd_bus_message_enter_container(m, 'r', "ua{sv}") > 0) {
      have_stream = sd_bus_message_read_basic(m, 'u', &stream.node) >= 0;
      ReadResults(m, [&](const std::string& property, sd_bus_message* value) {
        // Returning false for other properties lets ReadResults skip their variants.
        if (property != "size" || sd_bus_message_enter_container(value, 'v', "(ii)") < 0) return false;
        int32_t width = 0, height = 0;
        if (sd_bus_message_enter_container(value, 'r', "ii") >= 0 &&
            sd_bus_message_read(value, "ii", &width, &height) >= 0) {
          stream.width = width;
          stream.height = height;
          sd_bus_message_exit_container(value);
        }
        sd_bus_message_exit_container(value);
        return true;
      });
      sd_bus_message_exit_container(m);
    }
    // Skips any further streams, so the two exits below land on the variant's end.
    while (sd_bus_message_skip(m, "(ua{sv})") > 0) {
    }
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
    return true;
  });
  if (!have_stream) {
    result.error = "Start: the portal gave no stream";
    return result;
  }

  // OpenPipeWireRemote(o session, a{sv}) -> h
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  const int r = sd_bus_call_method(client.bus(), kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
                                   error.get(), &raw_reply, "oa{sv}", session.c_str(), 0);
  const MessagePtr reply(raw_reply);
  int fd = -1;
  if (r < 0 || sd_bus_message_read_basic(reply.get(), 'h', &fd) < 0 || fd < 0) {
    result.error = "OpenPipeWireRemote failed: " + error.Text(r);
    return result;
  }
  // The message owns its descriptor; keep a copy of our own.
  stream.pipewire_fd.reset(fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!stream.pipewire_fd) {
    result.error = "OpenPipeWireRemote: cannot keep the descriptor";
    return result;
  }
  // The bus leaves the client here; the portal session lasts as long as stream.session is held.
  stream.session = std::make_unique<BusPortalSession>(client.TakeBus(), session);
  result.stream = std::move(stream);
  return result;
}

}  // namespace platform
