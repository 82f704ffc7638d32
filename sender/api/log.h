// The library's diagnostic log.
//
// Every message goes to the debug channel (stderr, only when TARNELS_DEBUG is
// set to a non-empty value other than "0") and, only while a file named
// "tarnel.log" exists in the current directory, is appended to it as one line.
// Callers build the "---[%s][%d]---..." line shape into their format strings.
#pragma once

#include <cstdarg>

#include "sender/api/tarnels.h"

namespace tarnels {

// Longest formatted message; longer ones are cut at this many bytes.
inline constexpr int kMaxLogMessage = 2047;

int VLog(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Same as DebugOutput, with two leading arguments in the manner of FFmpeg's
// av_log callback, which are ignored.
int DebugPrint(const void* context, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Logs the local time line "---[fn][line]------------YYYY/MM/DD hh:mm:ss.mmm 星期D-----".
void LogTimeLine(const char* function, int line);

}  // namespace tarnels
