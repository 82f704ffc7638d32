/*
 * Carries out the cast button and the mode buttons on the UI thread. ControllerCore holds the
 * state and messages, WindowPick the chosen application window, and MediaPush the media-file
 * casts. A mirror start marks the command as running and hands the engine call to the command
 * worker. It then settles the result back on the UI thread through OnUi, where EndCommand releases
 * Busy for the next command. Mode changes are refused while a command runs, or while casting in a
 * mode other than the one asked for.
 */
#include "app/controller/casting_commands.h"

#include "app/services/analytics/usage_reporter.h"

namespace vantrel {
namespace {

namespace usage_event = services::usage_event;

// Indexed by the CastMode value, so the order must follow the enum: 0 screen, 1 window, 2 media
// file.
constexpr int kModeButtons[] = {control::kModePcScreen, control::kModeAppWindow, control::kModeMediaFile};

}  // namespace

void CastingCommands::ToggleCast() {
  // Busy also puts the wait message on the message line when a command is running.
  if (core_.Busy()) return;
  const CastState state = core_.state.cast_state;
  if (state == CastState::kNoReceiver) {
    core_.StatusDisplay();
    return;
  }
  // Media-file casts are pushed by MediaPush rather than mirrored by the engine.
  if (core_.state.cast_mode == CastMode::kMediaFile) {
    if (state == CastState::kIdle) media_.StartPush();
    if (state == CastState::kCasting) media_.StopPush();
    return;
  }
  if (state == CastState::kIdle) StartMirroring();
  if (state == CastState::kCasting || state == CastState::kFailed) StopMirroring();
}

void CastingCommands::StartMirroring() {
  const bool one_window = core_.state.cast_mode == CastMode::kAppWindow;
  if (one_window && !windows_.HasChosenWindow()) {
    if (!windows_.BoxHasSelection()) core_.ShowMessage(text::kChooseAppFirst);
    return;
  }
  // The row is taken only after a chosen window is confirmed, and the window's existence is
  // checked only after a receiver is known.
  if (!core_.TakeSelectedRow(/*with_quenta_port=*/false)) return;
  if (one_window && !windows_.TrackedWindowExists()) {
    core_.state.cast_state = CastState::kFailed;
    core_.StatusDisplay();
    return;
  }
  core_.s.view.SetCastBusy(true);
  core_.state.cast_state = CastState::kConnecting;
  core_.StatusDisplay();
  core_.BeginCommand();

  // The job captures copies of the receiver, window and box text, because the UI-thread state may
  // change while the job waits in the queue.
  const std::optional<WindowHandle> window = one_window ? windows_.tracked_window() : std::nullopt;
  const std::string box_text = windows_.BoxText();
  core_.RunOnWorker([this, receiver = core_.state.selected, window, box_text] {
    // A minimised window cannot be captured: it comes back before the capture opens.
    if (window) core_.s.windows.RestoreAndActivate(*window);
    const int result = core_.StartMirroring(receiver);
    core_.OnUi([this, result, window, box_text] {
      core_.SettleMirrorStart(result);
      if (window)
        core_.s.usage.StartEvent(usage_event::kMirrorAppWindow, box_text);
      else
        core_.s.usage.StartEvent(usage_event::kMirrorPcScreen, "");
      core_.EndCommand();
    });
    // On a successful start the window is brought forward again, after the UI step has run.
    if (window && result == 0) core_.s.windows.RestoreAndActivate(*window);
  });
}

void CastingCommands::StopMirroring() {
  // The usage event ends at once on the UI thread; the idle state is shown only after the engine
  // stop has returned on the worker.
  core_.s.usage.EndEvent(core_.state.cast_mode == CastMode::kAppWindow ? usage_event::kMirrorAppWindow
                                                                       : usage_event::kMirrorPcScreen);
  core_.RunOnWorker([this] {
    core_.s.engine.StopVantrel();
    core_.OnUi([this] {
      core_.state.cast_state = CastState::kIdle;
      core_.StatusDisplay();
    });
  });
}

void CastingCommands::ChooseMode(CastMode mode) {
  if (core_.Busy()) {
    ShowModeButtons();
    return;
  }
  if (core_.state.cast_state == CastState::kCasting && mode != core_.state.cast_mode) {
    core_.ShowMessage(text::kModeLocked);
    ShowModeButtons();
    return;
  }
  core_.state.cast_mode = mode;
  MainView& view = core_.s.view;
  switch (mode) {
    case CastMode::kPcScreen:
      windows_.ForgetChoice();
      windows_.ClearWindowPick();
      view.SetVisible(control::kAppWindowBox, false);
      view.SetVisible(control::kMediaFileBox, false);
      break;
    case CastMode::kAppWindow:
      view.SetVisible(control::kAppWindowBox, true);
      view.SetVisible(control::kMediaFileBox, false);
      break;
    case CastMode::kMediaFile:
      windows_.ForgetChoice();
      windows_.ClearWindowPick();
      view.SetVisible(control::kAppWindowBox, false);
      view.SetVisible(control::kMediaFileBox, true);
      media_.ResetBox();
      break;
  }
  ShowModeButtons();
  core_.UpdateModeLabels();
}

void CastingCommands::ShowModeButtons() {
  const int in_use = static_cast<int>(core_.state.cast_mode);
  // Exactly one button is checked: the one whose index equals the mode in use.
  for (int mode = 0; mode < 3; ++mode) core_.s.view.SetChecked(kModeButtons[mode], mode == in_use);
}

}  // namespace vantrel
