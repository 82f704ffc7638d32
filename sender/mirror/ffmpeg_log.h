// FFmpeg's own messages (av_log) go to the library log instead of stderr,
// warnings and errors only, at most a few lines per second: a device that
// fails every frame (a withdrawn tracked window) must not flood the log.
#pragma once

namespace tarnels::mirror {

// Installs the av_log callback once per process; later calls do nothing.
void RouteFfmpegLogToLibraryLog();

}  // namespace tarnels::mirror
