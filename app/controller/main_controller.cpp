/*
 * Dispatches the main window's events (control clicks, timers, tray clicks, settings and close) to
 * the parts that share one ControllerCore. Those parts cover casting, media push, receiver switch,
 * window pick, status, phone and network. OnInitDialog sets up the controls and starts the
 * services, deferring discovery and the first-run help to timers. OnTimer kills each timer before
 * handling it. Exit takes two steps: ExitSequence queues the engine stops behind pending commands
 * and then ends the window. OnTeardown closes the UI gate, drains and joins the worker, and then
 * detaches the status sink.
 */
#include "app/controller/main_controller.h"

#include "app/controller/settings_store.h"
#include "app/services/analytics/usage_reporter.h"
#include "app/services/log/log_file.h"

namespace vantrel {
namespace {

namespace usage_event = services::usage_event;

// After 10 seconds of discovery, whether the list is empty decides between the receiver view and
// the no-receiver view.
constexpr int kSearchTimeMs = 10'000;
constexpr int kDiscoveryDelayMs = 200;
constexpr int kFirstRunHelpDelayMs = 1000;
constexpr int kReopenPhoneReceiverDelayMs = 5000;

// Usage event of an about-dialog page, nullptr when the page has none.
const char* PageEvent(SettingsPageKind kind) {
  switch (kind) {
    case SettingsPageKind::kPcToTv: return usage_event::kVisitPostSetPage;
    case SettingsPageKind::kQuestionSubmit: return usage_event::kVisitQuestionSubmitPage;
    case SettingsPageKind::kAboutUs: return usage_event::kVisitAboutUsPage;
    // The phone page has no event here; OpenPhoneSettings starts its own.
    case SettingsPageKind::kPhoneToPc: return nullptr;
  }
  return nullptr;
}

}  // namespace

MainController::MainController(const ControllerServices& services, const std::string& first_run_marker_path)
    : core_(services),
      first_run_(ConsumeFirstRunMarker(first_run_marker_path)),
      media_(core_),
      switch_(core_, media_),
      windows_(core_, switch_),
      casting_(core_, windows_, media_),
      status_(core_),
      phone_(core_, settings_page_),
      network_(core_) {}

MainController::~MainController() {
  // Teardown runs at most once, whether the owner calls it or it is left to the destructor.
  if (!torn_down_) OnTeardown();
}

void MainController::CreateControls() {
  MainView& view = core_.s.view;
  casting_.ShowModeButtons();
  view.SetVisible(control::kAppWindowBox, false);
  view.SetVisible(control::kMediaFileBox, false);
  core_.SetCastChecked(false);
  core_.UpdateModeLabels();
  core_.ShowReceiverView(true);
  // Starts the 10-second discovery period; its timer later decides which view stays.
  view.SetTimer(timer::kSearchDone, kSearchTimeMs);
}

void MainController::OnInitDialog() {
  CreateControls();
  CLogFile::WriteLine("OnInitDialog");
  MainView& view = core_.s.view;
  view.AddTrayIcon(text::kProductTip);
  // Only whether there is any connected network matters here.
  if (core_.s.network.TakeNetworkSnapshot().empty()) core_.state.have_network = false;
  windows_.ClearWindowPick();
  if (!core_.s.media_server.Start()) CLogFile::WriteLine("media server: no port to listen on");
  // Engine status callbacks go to status_ from here on, until OnTeardown sets the sink to null.
  core_.s.engine.SetStatusSink(&status_);
  // Discovery starts once the window is up.
  view.SetTimer(timer::kStartResponder, kDiscoveryDelayMs);
  view.SetTimer(timer::kStartBrowsing, kDiscoveryDelayMs);
  core_.s.update.Start();
  core_.s.usage.StartReportUpload();
  NormaliseCaptureRate();
  core_.s.run_params.LoadRunParams();
  if (first_run_) view.SetTimer(timer::kHelpPages, kFirstRunHelpDelayMs);
  ReadRestartState(view, restart_flags_, core_.s.engine);
  core_.s.engine.DebugLine("---------OnInitDialog ReadRect---------");
  // The restart state is read first, because the flag it fills decides whether the phone receiver
  // reopens after 5 seconds.
  if (restart_flags_.reopen_receiver) view.SetTimer(timer::kOpenPhoneReceiver, kReopenPhoneReceiverDelayMs);
}

void MainController::OnControlEvent(int control_id, ControlEvent event) {
  // Most controls act on a click; the media choose button, the phone toggle and the phone settings
  // button act on a press.
  const bool clicked = event == ControlEvent::kClicked;
  const bool pressed = event == ControlEvent::kPressed;
  switch (control_id) {
    case control::kCastButton:
      if (clicked) casting_.ToggleCast();
      break;
    case control::kModePcScreen:
    case control::kLabelPcScreen:
      if (clicked) casting_.ChooseMode(CastMode::kPcScreen);
      break;
    case control::kModeAppWindow:
    case control::kLabelAppWindow:
      if (clicked) casting_.ChooseMode(CastMode::kAppWindow);
      break;
    case control::kModeMediaFile:
    case control::kLabelMediaFile:
      if (clicked) casting_.ChooseMode(CastMode::kMediaFile);
      break;
    case control::kAppWindowBoxOpens:
      if (clicked) windows_.RefreshWindowList();
      break;
    case control::kMediaChooseButton:
      // The choose button is ignored unless the media-file mode is selected.
      if (pressed && core_.state.cast_mode == CastMode::kMediaFile) media_.ChooseMediaFile();
      break;
    case control::kMediaRemoveButton:
      if (clicked) media_.RemoveMediaFile();
      break;
    case control::kMainMenuButton:
      if (clicked) OpenMainMenu();
      break;
    case control::kHelpButton:
      if (clicked) OpenHelpPages();
      break;
    case control::kPhoneReceiveToggle:
      if (pressed) phone_.OnToggle();
      break;
    case control::kPhoneSettingsButton:
      if (pressed) OpenPhoneSettings();
      break;
    case control::kCloseButton:
      if (clicked) OnCloseButton();
      break;
    case control::kMinimiseButton:
      if (clicked) core_.s.view.MinimiseWindow();
      break;
    default:
      break;
  }
}

void MainController::OnNetworkChanged(bool connected) { network_.OnNetworkChanged(connected); }

void MainController::OnReceiverRowClicked(int row) { switch_.SelectReceiverRow(row); }

void MainController::OnWindowEntryPicked(int index) { windows_.PickWindow(index); }

void MainController::OnTimer(int id) {
  // Killing the timer before handling it makes each SetTimer fire once.
  core_.s.view.KillTimer(id);
  switch (id) {
    case timer::kHelpPages:
      OpenHelpPages();
      break;
    case timer::kSearchDone:
      core_.state.search_done = true;
      // An empty list after the search shows the no-receiver view.
      core_.ShowReceiverView(!core_.receivers.empty());
      break;
    case timer::kSettleCastButton:
      core_.SettleCastButton();
      break;
    case timer::kStartCasting:
      switch_.StartCastingToSelected();
      break;
    case timer::kOpenPhoneReceiver:
      phone_.Open();
      break;
    case timer::kNoNetworkView:
      core_.ShowReceiverView(false);
      break;
    case timer::kStartResponder:
      // Discovery calls go through the worker like the other engine calls, queued after any
      // pending command.
      core_.RunOnWorker([this] { core_.s.engine.StartMdnsService(); });
      break;
    case timer::kStartBrowsing:
      core_.RunOnWorker([this] { core_.s.engine.ServiceBrowse(); });
      break;
    case timer::kClearPhoneStatus:
      phone_.ClearStatusText();
      break;
    default:
      break;
  }
}

void MainController::OnTrayMessage(int mouse_event) {
  MainView& view = core_.s.view;
  switch (mouse_event) {
    case kTrayLeftButtonDown:
    case kTrayLeftDoubleClick:
      view.RestoreAndRaise();
      break;
    case kTrayRightButtonDown: {
      // Entries are numbered in the order given: 0 opens the window and 1 starts the exit; any
      // other result does nothing.
      const std::optional<int> item = view.PopupList(PopupPlace::kAtCursor, {text::kTrayOpen, text::kTrayExit}, 154, 30);
      if (item == 0) view.RestoreAndRaise();
      if (item == 1) ExitSequence();
      break;
    }
    default:
      break;
  }
}

void MainController::OnSettingsApplied() {
  // Each setting reaches the phone receiver through the callback, and the phone part then
  // restarts.
  settings_page_.ApplySettings([this](int what, int value) { core_.s.phone.SetConfig(what, value); });
  phone_.Restart();
}

void MainController::OnCloseButton() {
  if (core_.state.exiting) return;
  // The exit question is told whether a cast is running.
  switch (core_.s.view.AskExit(core_.state.cast_state == CastState::kCasting)) {
    case ExitChoice::kHideToTray:
      core_.s.view.HideWindow();
      break;
    case ExitChoice::kExit:
      ExitSequence();
      break;
    case ExitChoice::kCancel:
      break;
  }
}

void MainController::ExitSequence() {
  // exiting also makes Busy refuse new commands, and this guard turns a second exit request into a
  // no-op.
  if (core_.state.exiting) return;
  core_.state.exiting = true;
  // Runs after the commands queued before it; the state is read when it runs.
  core_.RunOnWorker([this] {
    bool casting = false;
    CastMode mode = CastMode::kPcScreen;
    // The lambda captures by reference, which relies on OnUi waiting for the task to finish before
    // the locals are read below.
    core_.OnUi([&] {
      casting = core_.state.cast_state == CastState::kCasting;
      mode = core_.state.cast_mode;
    });
    SenderLibrary& engine = core_.s.engine;
    // A media push ends with StopMedia; a mirror is stopped, and the window shows the connecting
    // state meanwhile.
    if (casting && mode == CastMode::kMediaFile) {
      engine.StopMedia();
    } else if (casting) {
      engine.StopVantrel();
      core_.OnUi([this] {
        core_.state.cast_state = CastState::kConnecting;
        core_.StatusDisplay();
      });
    }
    engine.StopVantrel();
    engine.StopMdnsService();
    // The window ends only after the engine stops have returned on the worker.
    core_.OnUi([this] { core_.s.view.EndMainWindow(kExitResult); });
  });
}

void MainController::OnTeardown() {
  if (torn_down_) return;
  torn_down_ = true;
  // Nothing reaches the window from now on, so no thread can wait for it
  // while the worker is joined.
  core_.s.ui.Close();
  core_.RunOnWorker([this] {
    SenderLibrary& engine = core_.s.engine;
    // A run that ended without the exit sequence leaves no cast behind.
    engine.StopVantrel();
    engine.StopMedia();
    engine.StopMdnsService();
    core_.s.phone.StopService();
  });
  // Stop runs the cleanup job queued just above before it joins, so the engine is stopped before
  // the sink is cleared.
  core_.s.worker.Stop();
  core_.s.engine.SetStatusSink(nullptr);
  windows_.ClearWindowPick();
  core_.s.view.RemoveTrayIcon();
  CLogFile::WriteLine("~CvantrelDlg");
}

void MainController::OpenMainMenu() {
  core_.s.usage.StartEvent(usage_event::kClickMainMenu, "");
  const std::optional<int> item = core_.s.view.PopupList(PopupPlace::kUnderMainMenuButton,
                                                         {text::kMenuSettings, text::kMenuAboutUs}, 114, 40);
  // With no item chosen, nothing opens.
  if (!item) return;
  settings_page_.kind = *item == 0 ? SettingsPageKind::kPcToTv : SettingsPageKind::kAboutUs;
  OpenAboutDialog();
}

void MainController::OpenAboutDialog() {
  // The flag is set around RunAboutDialog, so a request that arrives while the dialog runs only
  // raises it.
  if (core_.state.about_open) {
    core_.s.view.RaiseAboutDialog();
    return;
  }
  const SettingsPageKind kind = settings_page_.kind;
  core_.state.about_open = true;
  const char* event = PageEvent(kind);
  if (event != nullptr) core_.s.usage.StartEvent(event, "");
  core_.s.view.RunAboutDialog(kind);
  if (event != nullptr) core_.s.usage.EndEvent(event);
  core_.state.about_open = false;
  settings_page_.OnDialogDestroyed();
}

void MainController::OpenPhoneSettings() {
  // The kind is set even when the dialog is already open and is only raised.
  settings_page_.kind = SettingsPageKind::kPhoneToPc;
  if (core_.state.about_open) {
    core_.s.view.RaiseAboutDialog();
    return;
  }
  core_.state.about_open = true;
  core_.s.usage.StartEvent(usage_event::kPhone2PcSetPage, "");
  core_.s.view.RunAboutDialog(SettingsPageKind::kPhoneToPc);
  core_.state.about_open = false;
  settings_page_.OnDialogDestroyed();
}

void MainController::OpenHelpPages() {
  core_.s.usage.StartEvent(usage_event::kVisitHelpPage, "");
  core_.s.view.RunHelpPages();
  core_.s.usage.EndEvent(usage_event::kVisitHelpPage);
  ClearSplashFlag();  // the help pages store "splash" = 0 when they go
}

}  // namespace vantrel
