// Casting a media file: the media file box (choose, remove), the push to the
// selected receiver, and switching the pushed file while pushing. The
// receiver fetches the file from the program's media server by URL and
// reports its playback through the engine's statuses 600-606, which decide
// the cast state (status_reactions.h).
#pragma once

#include <string>

#include "app/controller/controller_core.h"

namespace vantrel {

// The open-file dialog's filter, "description|patterns|...|".
extern const char kMediaFileFilter[];

class MediaPush {
 public:
  explicit MediaPush(ControllerCore& core) : core_(core) {}

  // The box's choose button (mode media file): the open-file dialog; while
  // pushing, a confirmed new file replaces the pushed one.
  void ChooseMediaFile();
  // The box's remove button; while pushing, a confirmed removal ends the push.
  void RemoveMediaFile();
  // The box back to its empty state.
  void ResetBox();

  // The cast button in media-file mode, idle: pushes the box's file to the
  // selected receiver.
  void StartPush();
  // The cast button while pushing: ends the push.
  void StopPush();
  // Pushes the current file to the newly selected receiver at once (the
  // last step of a receiver switch).
  void PushToSelected();

  const std::string& box_file() const { return box_file_; }
  const std::string& media_url() const { return media_url_; }

 private:
  // The box's file becomes the served file (its folder the server's root).
  void ServeBoxFile();
  // Switches the pushed file (the box holds the new one).
  void RepushMediaFile();
  // One push: the selected receiver and the URL of the served file for it.
  struct PushRequest {
    SelectedReceiver receiver;
    std::string url;
  };
  // On the UI thread: the request for the selected receiver.
  PushRequest PreparePush();
  // On the worker: stopMedia, idle, startMedia; then the settle timer, or
  // the failure. Ends the running command.
  void RunPush(const PushRequest& request);

  ControllerCore& core_;
  std::string box_file_;       // full path the box holds; empty: none
  std::string media_file_name_;  // of the served file
  std::string media_url_;
};

}  // namespace vantrel
