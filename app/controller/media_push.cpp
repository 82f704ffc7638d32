/*
 * Drives the media-file mode: the box's file is chosen through the open-file dialog, handed to the
 * media server, and pushed as a URL to the selected receiver. The UI-thread entry points check and
 * update ControllerCore's state, then hand engine calls to the worker with RunOnWorker. The worker
 * reports back through OnUi. A push is prepared by PreparePush on the UI thread and carried out by
 * RunPush on the worker, and RunPush always ends the running command with EndCommand.
 */
#include "app/controller/media_push.h"

#include <filesystem>

#include "app/controller/local_address.h"
#include "app/controller/media_url.h"
#include "app/services/analytics/usage_reporter.h"

namespace vantrel {

// Two description and pattern pairs; the second pair's pattern matches every file.
const char kMediaFileFilter[] =
    "常见媒体格式(*.avi;*.wmv;*.wmp;*.wm;*.asf;*.rm;*.ram;*.rmvb;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.mp2v;*.dat;"
    "*.mp4;*.m4v;*.m4p;*.vob;*.ac3;*.dts;*.mov;*.qt;*.3gp;*.3gpp;*.3g2;*.3gp2;*.swf;*.ogg;*.wma;*.wav;*.mid;*.midi;"
    "*.mpa;*.mp2;*.mp3;*.m1a;*.m2a;*.m4a;*.aac;*.aif;*.aifc;*.aiff;*.rpm;*.ra;*.rt;*.rp;*.ts;*.wv;*.m2ts;*.cda;*.flv;"
    "*.asx;*.m3u;*.pls;*.wvx;*.wax;*.wmx;*.au;*.snd;*.ogm;*.fli;*.flc;*.flic;*.d2v;*.mkv;*.mka)|*.avi;*.wmv;*.wmp;"
    "*.wm;*.asf;*.rm;*.ram;*.rmvb;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.mp2v;*.dat;*.mp4;*.m4v;*.m4p;*.vob;*.ac3;"
    "*.dts;*.mov;*.qt;*.3gp;*.3gpp;*.3g2;*.3gp2;*.swf;*.ogg;*.wma;*.wav;*.mid;*.midi;*.mpa;*.mp2;*.mp3;*.m1a;*.m2a;"
    "*.m4a;*.aac;*.aif;*.aifc;*.aiff;*.rpm;*.ra;*.rt;*.rp;*.ts;*.wv;*.m2ts;*.cda;*.flv;*.asx;*.m3u;*.pls;*.wvx;*.wax;"
    "*.wmx;*.au;*.snd;*.ogm;*.fli;*.flc;*.flic;*.d2v;*.mkv;*.mka|所有文件(*.*)|*.*|";

namespace {

constexpr int kPushSettleMs = 10'000;  // without a playback report the button settles then

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Nothing happens while a command runs. When not casting, the chosen file is served at once; while
// casting, the switch needs the user's confirmation first.
void MediaPush::ChooseMediaFile() {
  if (core_.Busy()) return;
  const std::optional<std::string> path = core_.s.view.RunOpenFileDialog(kMediaFileFilter);
  if (!path) return;
  box_file_ = *path;
  core_.s.view.SetMediaBoxFile(box_file_);
  if (core_.state.cast_state != CastState::kCasting) {
    ServeBoxFile();
    return;
  }
  const std::string name = FileNameOf(box_file_);
  // Cancel keeps the new file in the box while the old one goes on playing.
  if (!core_.s.view.Confirm(text::kSwitchTo + name)) return;
  // The usage event is ended and started again so that it is recorded under the new file's name.
  core_.state.switched = true;
  core_.s.usage.EndEvent(services::usage_event::kPostMediaFile);
  core_.s.usage.StartEvent(services::usage_event::kPostMediaFile, name);
  RepushMediaFile();
}

// While casting, the engine stop is only queued on the worker; the state goes idle and the cast
// button unchecks at once, without waiting for the engine.
void MediaPush::RemoveMediaFile() {
  if (core_.Busy()) return;
  if (core_.state.cast_state == CastState::kCasting) {
    if (!core_.s.view.Confirm(text::kRemoveWhileCasting)) return;
    core_.RunOnWorker([this] { core_.s.engine.StopMedia(); });
    core_.state.cast_state = CastState::kIdle;
    core_.SetCastChecked(false);
  }
  // The server keeps serving the old file until another is chosen.
  ResetBox();
}

void MediaPush::ResetBox() {
  box_file_.clear();
  core_.s.view.SetMediaBoxFile("");
}

// The checks run in order: a chosen file, then a file still present, then a selected receiver. The
// error_code form keeps a missing path from throwing, and a missing file also empties the box. The
// command begins only after all three checks pass.
void MediaPush::StartPush() {
  if (box_file_.empty()) {
    core_.ShowMessage(text::kChooseMediaFirst);
    return;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(box_file_, error)) {
    core_.ShowMessage(text::kMediaFileMissing);
    ResetBox();
    return;
  }
  if (!core_.TakeSelectedRow(/*with_quenta_port=*/true)) return;
  // What the box shows is what is pushed.
  ServeBoxFile();
  core_.s.view.SetCastBusy(true);
  core_.s.usage.StartEvent(services::usage_event::kPostMediaFile, media_file_name_);
  core_.BeginCommand();
  // PreparePush runs here, on the UI thread, while the lambda is built; the worker gets its own
  // copy of the request.
  core_.RunOnWorker([this, request = PreparePush()] { RunPush(request); });
}

// The state turns idle and the display updates only after the engine has stopped the media.
void MediaPush::StopPush() {
  core_.s.usage.EndEvent(services::usage_event::kPostMediaFile);
  core_.RunOnWorker([this] {
    core_.s.engine.StopMedia();
    core_.OnUi([this] {
      core_.state.cast_state = CastState::kIdle;
      core_.StatusDisplay();
    });
  });
}

void MediaPush::PushToSelected() {
  core_.RunOnWorker([this, request = PreparePush()] { RunPush(request); });
}

void MediaPush::ServeBoxFile() {
  media_file_name_ = FileNameOf(box_file_);
  core_.s.media_server.ServeFile(box_file_);
}

// On the worker the old media stops first. The box, the served file and the request are then
// refreshed on the UI thread, and the push runs only when OnUi reports the window still open.
void MediaPush::RepushMediaFile() {
  core_.BeginCommand();
  core_.RunOnWorker([this] {
    core_.OnUi([this] { core_.s.view.SetCastBusy(true); });
    core_.s.engine.StopMedia();
    PushRequest request;
    const bool window_open = core_.OnUi([this, &request] {
      core_.s.view.SetMediaBoxFile(box_file_);
      ServeBoxFile();
      request = PreparePush();
    });
    if (window_open) RunPush(request);
  });
}

MediaPush::PushRequest MediaPush::PreparePush() {
  const SelectedReceiver& receiver = core_.state.selected;
  media_url_ = BuildMediaUrl(LocalAddressFor(receiver.ip), core_.s.media_server.PortText(), media_file_name_);
  return {receiver, media_url_};
}

void MediaPush::RunPush(const PushRequest& request) {
  // The old media is stopped and the state set idle before the new start, so the cast state
  // afterwards reflects only this start's result.
  core_.s.engine.StopMedia();
  core_.OnUi([this] { core_.state.cast_state = CastState::kIdle; });
  const int result = core_.s.engine.StartMedia(request.receiver.ip, request.receiver.quenta_port, request.url);
  core_.OnUi([this, result] {
    // Only result 0 counts as started; any other value marks the cast as failed.
    if (result == 0) {
      core_.s.view.SetTimer(timer::kSettleCastButton, kPushSettleMs);
    } else {
      // A receiver that refuses the URL or cannot be reached says so now,
      // not after the settle timer in silence.
      core_.state.cast_state = CastState::kFailed;
      core_.StatusDisplay();
    }
    core_.EndCommand();
  });
}

}  // namespace vantrel
