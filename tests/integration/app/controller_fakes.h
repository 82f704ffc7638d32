// Fakes for the main window controller's outside world: a recording engine,
// a recording view with scripted answers, a UI thread whose event loop is the
// test thread, and the small services.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/main_view.h"
#include "app/controller/media_file_server.h"
#include "app/controller/phone_receiver.h"
#include "app/controller/program_launcher.h"
#include "app/controller/program_services.h"
#include "app/controller/sender_library.h"
#include "app/controller/ui_thread.h"
#include "app/controller/window_catalogue.h"
#include "platform/network_watcher.h"

namespace vantrel::testing {

// A receiver record as discovery fills it.
inline CastDevice Receiver(const std::string& name, const std::string& ip, int raop, int airplay, int quenta = 54566) {
  // Value-initialised, so every field not set below starts zeroed. snprintf cuts name and ip to
  // their field size minus one and always ends them with a zero.
  CastDevice device{};
  std::snprintf(device.name, sizeof device.name, "%s", name.c_str());
  std::snprintf(device.ip, sizeof device.ip, "%s", ip.c_str());
  // Names fill their field without a terminating zero when they are that long.
  for (std::size_t i = 0; i < name.size() && i < sizeof device.displayName; ++i) device.displayName[i] = name[i];
  device.raopPort = raop;
  device.airplayPort = airplay;
  // The mirror port is the same for every record; only the raop, airplay and quenta ports come
  // from the caller, and quenta defaults to 54566.
  device.mirrorPort = 7020;
  device.quentaPort = quenta;
  return device;
}

// Engine calls as text ("startVantrel 10.0.0.2 5000 7000", "log ...");
// results scripted per call kind. Safe on any thread.
class FakeEngine : public SenderLibrary {
 public:
  // Registration is also logged as a call, with " null" added when the sink is cleared, so the
  // order of attaching and detaching shows up in Calls() next to the session calls.
  void SetStatusSink(StatusSink* sink) override {
    std::lock_guard lock(mutex_);
    sink_ = sink;
    calls.push_back(sink != nullptr ? "addVantrelCallback" : "addVantrelCallback null");
  }
  // The call is recorded before on_start runs and before a scripted result is taken, so it is
  // already in Calls() when on_start raises a status or waits. For example, start_results {-3}
  // makes the first start return -3 and every later start return 0.
  int StartVantrel(const std::string& ip, int raop_port, int airplay_port) override {
    Record("startVantrel " + ip + " " + std::to_string(raop_port) + " " + std::to_string(airplay_port));
    if (on_start) on_start();
    return Next(start_results);
  }
  // The comma expression records the call, then yields a fixed result: stop returns 0, while
  // starting mDNS and browsing return 1.
  int StopVantrel() override { return Record("stopVantrel"), 0; }
  int StartMdnsService() override { return Record("startMDNSService"), 1; }
  void StopMdnsService() override { Record("stopMDNSService"); }
  int ServiceBrowse() override { return Record("serviceBrowse"), 1; }
  // Reads the table under the lock, so a test thread may call SetTable while the controller polls
  // the count from another thread.
  int GetDeviceNum() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(table.size());
  }
  // Indexes outside the table, negative ones included, give nullopt instead of a record; a valid
  // index returns a copy of the table entry.
  std::optional<CastDevice> GetCastDevice(int index) override {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return std::nullopt;
    return table[static_cast<std::size_t>(index)];
  }
  int StartMedia(const std::string& ip, int quenta_port, const std::string& url) override {
    Record("startMedia " + ip + " " + std::to_string(quenta_port) + " " + url);
    return Next(media_results);
  }
  // With raise_paused_on_stop_media set, the paused status reaches the sink synchronously, on the
  // caller's thread, before StopMedia returns 0.
  int StopMedia() override {
    Record("stopMedia");
    if (raise_paused_on_stop_media) Raise(TARNELS_STATUS_MEDIA_PAUSED);
    return 0;
  }
  std::vector<WindowsAppInfo> GetWindowsAppInfo() override { return {}; }
  void DebugLine(const std::string& text) override { Record("log " + text); }

  // Raises a status on the calling thread, as the engine does.
  void Raise(int code) {
    // The sink pointer is copied under the lock and called after the lock is released. Because of
    // this, a sink that calls back into the engine does not block on this non-recursive mutex.
    // When no sink is registered, the raise does nothing.
    StatusSink* sink = nullptr;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    if (sink != nullptr) sink->OnStatus(code);
  }
  void SetTable(std::vector<CastDevice> devices) {
    std::lock_guard lock(mutex_);
    table = std::move(devices);
  }
  // Returns a copy taken under the lock, so callers can iterate over it while other threads keep
  // recording.
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls;
  }
  // The calls other than log lines and the callback registration.
  std::vector<std::string> SessionCalls() const {
    std::vector<std::string> session;
    for (const std::string& call : Calls())
      if (!call.starts_with("log ") && !call.starts_with("addVantrelCallback")) session.push_back(call);
    return session;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls.clear();
  }

  std::vector<std::string> calls;  // guarded by mutex_ once threads run
  std::vector<CastDevice> table;
  std::deque<int> start_results;   // empty: 0
  std::deque<int> media_results;   // empty: 0
  bool raise_paused_on_stop_media = false;
  std::function<void()> on_start;  // runs inside StartVantrel, on its thread

 private:
  int Record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls.push_back(call);
    return 0;
  }
  // Scripts are consumed front first, one entry per call. Once a script is empty, every further
  // call returns 0.
  int Next(std::deque<int>& results) {
    std::lock_guard lock(mutex_);
    if (results.empty()) return 0;
    const int result = results.front();
    results.pop_front();
    return result;
  }
  mutable std::mutex mutex_;
  StatusSink* sink_ = nullptr;
};

// The view: what is shown, as state and as a log of calls; dialogs answer
// from scripts. UI thread only.
class FakeView : public MainView {
 public:
  // Calls that came from another thread than the one that built the view (the UI thread).
  int off_thread_calls = 0;

  WindowRect ScreenRect() const override { return rect; }
  // Moving updates rect, so later ScreenRect calls return the new position. Every move is also
  // kept, in order.
  void MoveWindow(const WindowRect& to) override {
    rect = to;
    moves.push_back(to);
  }
  // Touch counts calls made off the owner thread. Only the setters that call it, directly or
  // through Log, are counted; SetLabelUnavailable and SetText are not.
  void SetVisible(int id, bool shown) override {
    Touch();
    visible[id] = shown;
  }
  void SetChecked(int id, bool on) override {
    Touch();
    checked[id] = on;
  }
  void SetLabelUnavailable(int id, bool unavailable) override { label_unavailable[id] = unavailable; }
  void SetText(int id, const std::string& value) override { texts[id] = value; }
  void SetCastBusy(bool on) override {
    busy = on;
    Log(on ? "busy on" : "busy off");
  }
  void ShowTimedText(const std::string& value, int milliseconds) override {
    messages.push_back(value);
    message_ms = milliseconds;
    Log("text " + value);
  }
  void ShowReceivers(const std::vector<ReceiverRow>& shown, int selected) override {
    Touch();
    rows = shown;
    selected_row = selected;
  }
  void SetWindowBoxEntries(const std::vector<std::string>& entries) override { box_entries = entries; }
  void SetWindowBoxSelection(int index) override { box_selection = index; }
  void SetMediaBoxFile(const std::string& path) override { media_file = path; }
  // Every question is stored and logged. Scripted answers are taken front first, and once the
  // script is empty every question is answered true.
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    Log("confirm " + question);
    if (confirm_answers.empty()) return true;
    const bool answer = confirm_answers.front();
    confirm_answers.pop_front();
    return answer;
  }
  // Only the casting flag of the latest call is kept, and every call returns the same exit_answer.
  ExitChoice AskExit(bool casting) override {
    asked_while_casting = casting;
    Log("ask exit");
    return exit_answer;
  }
  // Each popup is recorded with its size and items. Every call gets the same popup_answer, which
  // stays nullopt, meaning no pick, unless a test sets it.
  std::optional<int> PopupList(PopupPlace place, const std::vector<std::string>& items, int width,
                               int height) override {
    popups.push_back({place, items, width, height});
    return popup_answer;
  }
  std::optional<std::string> RunOpenFileDialog(const std::string& filter) override {
    file_filter = filter;
    Log("file dialog");
    return file_answer;
  }
  // during_about runs inside the dialog call, after the log line, so a test can act while the
  // dialog is open. The page is logged as its integer value.
  void RunAboutDialog(SettingsPageKind page) override {
    Log("about " + std::to_string(static_cast<int>(page)));
    if (during_about) during_about();
  }
  void RaiseAboutDialog() override { Log("raise about"); }
  void RunHelpPages() override { Log("help pages"); }
  void ShowErrorBox(const std::string& value) override {
    error_boxes.push_back(value);
    Log("error box " + value);
  }
  // timers holds only running timers. Setting an id again overwrites its period, and KillTimer
  // removes the id without adding a log line.
  void SetTimer(int id, int milliseconds) override {
    timers[id] = milliseconds;
    Log("timer " + std::to_string(id) + " " + std::to_string(milliseconds));
  }
  void KillTimer(int id) override { timers.erase(id); }
  void AddTrayIcon(const std::string& tip) override { Log("tray " + tip); }
  void RemoveTrayIcon() override { Log("tray removed"); }
  void RestoreAndRaise() override {
    ++restores;
    Log("restore");
  }
  void HideWindow() override {
    ++hides;
    Log("hide");
  }
  void MinimiseWindow() override { Log("minimise"); }
  void ShowWindowNormal() override { Log("show normal"); }
  void Redraw() override {}
  void EndMainWindow(int result) override {
    end_results.push_back(result);
    Log("end " + std::to_string(result));
  }

  // Ids that were never set count as hidden or unchecked; checking contains first keeps at() from
  // throwing on them.
  bool Visible(int id) const { return visible.contains(id) && visible.at(id); }
  bool Checked(int id) const { return checked.contains(id) && checked.at(id); }
  bool ReceiverViewShown() const { return Visible(2600) && !Visible(2601); }
  // Returns an empty string when no timed text has been shown.
  std::string LastMessage() const { return messages.empty() ? "" : messages.back(); }
  // Only the log and the messages are cleared; maps, counters, questions, error boxes and popups
  // keep their contents.
  void ClearLog() {
    log.clear();
    messages.clear();
  }

  struct Popup {
    PopupPlace place;
    std::vector<std::string> items;
    int width;
    int height;
  };

  WindowRect rect{100, 50, 740, 470};
  std::vector<WindowRect> moves;
  std::map<int, bool> visible, checked, label_unavailable;
  std::map<int, std::string> texts;
  std::map<int, int> timers;  // running timers: id -> period
  bool busy = false;
  std::vector<std::string> messages;
  int message_ms = 0;
  std::vector<ReceiverRow> rows;
  int selected_row = -1;
  std::vector<std::string> box_entries;
  int box_selection = -1;
  std::string media_file;
  std::vector<std::string> questions, error_boxes;
  std::deque<bool> confirm_answers;
  ExitChoice exit_answer = ExitChoice::kExit;
  bool asked_while_casting = false;
  std::vector<Popup> popups;
  std::optional<int> popup_answer;
  std::string file_filter;
  std::optional<std::string> file_answer;
  std::function<void()> during_about;
  int restores = 0, hides = 0;
  std::vector<int> end_results;
  std::vector<std::string> log;

 private:
  void Log(const std::string& line) {
    Touch();
    log.push_back(line);
  }
  void Touch() {
    if (std::this_thread::get_id() != owner_) ++off_thread_calls;
  }
  // Set when the view is constructed, so the constructing thread counts as the UI thread. A call
  // from any other thread only increments off_thread_calls and does not fail.
  const std::thread::id owner_ = std::this_thread::get_id();
};

// The UI thread of the tests: the thread that built it; what other threads
// deliver waits in a queue until the test thread runs it.
class FakeUiThread : public UiThread {
 public:
  // Runs what is queued now; returns how many tasks ran.
  int RunPending() {
    // The whole queue is swapped out under the lock and the tasks run unlocked, so a task may
    // Deliver more work without deadlock. Tasks delivered during the run wait for the next call
    // and are not included in the returned count.
    std::deque<Task> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(queue_);
    }
    for (Task& task : tasks) task();
    return static_cast<int>(tasks.size());
  }
  // The event loop until done() holds (bounded); false on timeout.
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // done() is checked before each round. A round that ran nothing waits up to 10 ms for a
    // delivery instead of spinning. The deadline is only checked between rounds, so a long task
    // can run past it; once the deadline has passed and done() still fails, the function returns
    // false.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (RunPending() == 0) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !queue_.empty(); });
      }
    }
    return true;
  }

 protected:
  // May be called from any thread. Tasks queue in arrival order, and the notify wakes a RunUntil
  // that is waiting for work.
  void Deliver(Task task) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    arrived_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Task> queue_;
};

class FakeCatalogue : public WindowCatalogue {
 public:
  std::vector<CatalogueEntry> Enumerate() override { return entries; }
  // Any handle not in closed counts as existing, including handles that never appeared in entries.
  bool Exists(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    return !closed.contains(window);
  }
  void RestoreAndActivate(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    // Activations are kept in call order, and repeats are kept too.
    activated.push_back(window);
  }
  std::vector<WindowHandle> Activated() const {
    std::lock_guard lock(mutex_);
    return activated;
  }
  std::vector<CatalogueEntry> entries;
  std::set<WindowHandle> closed;
  std::vector<WindowHandle> activated;

 private:
  mutable std::mutex mutex_;
};

class FakeMediaServer : public MediaFileServer {
 public:
  // Start always succeeds. ServeFile keeps only the latest path, and the port text is fixed.
  bool Start() override {
    started = true;
    return true;
  }
  void ServeFile(const std::string& path) override { served = path; }
  std::string PortText() const override { return "8880"; }
  bool started = false;
  std::string served;
};

class FakeUsage : public UsageEvents {
 public:
  void StartEvent(const std::string& id, const std::string& param) override {
    // An empty param adds no trailing space: ("cast", "") gives "start cast" and ("cast", "x")
    // gives "start cast x".
    Record("start " + id + (param.empty() ? "" : " " + param));
  }
  void EndEvent(const std::string& id) override { Record("end " + id); }
  void StartReportUpload() override { Record("upload"); }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events;
  }
  std::vector<std::string> events;

 private:
  void Record(const std::string& event) {
    std::lock_guard lock(mutex_);
    events.push_back(event);
  }
  mutable std::mutex mutex_;
};

class FakeUpdate : public UpdateService {
 public:
  void Start() override { ++starts; }
  int starts = 0;
};

class FakeNetwork : public platform::NetworkWatcher {
 public:
  std::vector<platform::NetworkRecord> TakeNetworkSnapshot() override {
    // When disconnected, the snapshot is empty. Otherwise it has exactly one record, named eth0,
    // with IPv4-local connectivity.
    if (!connected) return {};
    platform::NetworkRecord record;
    record.connectivity = platform::ConnectivityText(platform::connectivity::kIpv4Local);
    record.name = "eth0";
    return {record};
  }
  bool connected = true;
};

class FakeLauncher : public ProgramLauncher {
 public:
  bool StartNewInstance() override {
    // Every attempt is counted, including those answered with starts_ok false.
    ++starts;
    return starts_ok;
  }
  int starts = 0;
  bool starts_ok = true;
};

class FakePhone : public PhoneReceiver {
 public:
  void Configure(int width, int height, const std::string& name, ReceiverCallback cb) override {
    calls.push_back("configure " + std::to_string(width) + "x" + std::to_string(height) + " " + name);
    // The callback is kept, so a test can invoke it the way the receiver service would. The size
    // is logged as width x height, for example "configure 1920x1080 This PC".
    callback = std::move(cb);
  }
  bool StartService() override {
    calls.push_back("start");
    return available;
  }
  void StopService() override {
    calls.push_back("stop");
    // on_stop runs after "stop" is logged, still inside StopService.
    if (on_stop) on_stop();
  }
  std::string DeviceName() override { return device_name; }
  void SetConfig(int what, int value) override {
    calls.push_back("setConfig " + std::to_string(what) + " " + std::to_string(value));
  }
  // Both arguments are folded into the result, for example type 2 and value 5 give 2005, so each
  // query returns a distinct, checkable value while value stays below 1000.
  int PlayerStatus(int type, int value) override { return type * 1000 + value; }
  std::vector<std::string> calls;
  ReceiverCallback callback;
  std::string device_name = "This PC";
  bool available = true;
  std::function<void()> on_stop;  // runs inside StopService, as the service's own waiting would
};

}  // namespace vantrel::testing
