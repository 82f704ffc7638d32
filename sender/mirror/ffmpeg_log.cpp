#include "sender/mirror/ffmpeg_log.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

constexpr int kLinesPerSecond = 5;

// FFmpeg's log callback is one per process, so its rate limit is too. It is
// constant-initialised and trivially destroyed: a thread that logs while the
// process ends never finds it gone.
struct RateLimit {
  std::mutex mutex;
  std::chrono::steady_clock::time_point window_start;
  int lines_in_window = 0;
  int dropped = 0;
};
constinit RateLimit g_limit;

void LogFromFfmpeg(void* context, int level, const char* format, va_list args) {
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int print_prefix = 1;
  av_log_format_line2(context, level, format, args, line, sizeof line, &print_prefix);
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
  if (length == 0) return;

  RateLimit& limit = g_limit;
  int dropped = 0;
  {
    std::lock_guard lock(limit.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (now - limit.window_start >= std::chrono::seconds(1)) {
      limit.window_start = now;
      limit.lines_in_window = 0;
      dropped = limit.dropped;
      limit.dropped = 0;
    }
    if (limit.lines_in_window >= kLinesPerSecond) {
      ++limit.dropped;
      return;
    }
    ++limit.lines_in_window;
  }
  if (dropped > 0) LogAt("ffmpeg", __LINE__, "---%d more lines dropped.", dropped);
  LogAt("ffmpeg", level, "---%s", line);
}

}  // namespace

void RouteFfmpegLogToLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(LogFromFfmpeg); });
}

}  // namespace tarnels::mirror
