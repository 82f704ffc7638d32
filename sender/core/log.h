// The library's diagnostic log.
//
// Every message goes to the debug channel (stderr, only when TARNELS_DEBUG is
// set to a non-empty value other than "0") and, only while a file named
// "tarnel.log" exists in the current directory, is appended to it as one line.
//
// Most lines have the shape "---[function][line]" + dashes + text; LogAt
// writes that prefix, so call sites give only the function name, the line
// and the rest. Lines of other shapes are written whole with Log.
#pragma once

#include <cstdarg>

namespace tarnels {

// Longest formatted message; longer ones are cut at this many bytes.
inline constexpr int kMaxLogMessage = 2047;

// One message; 0 when it reached "tarnel.log", -1 when that file is absent.
int VLog(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
int Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "---[function][line]" followed by the formatted text.
int LogAt(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Same as Log, with two leading arguments in the manner of FFmpeg's av_log
// callback, which are ignored.
int DebugPrint(const void* context, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Logs the local time line "---[fn][line]------------YYYY/MM/DD hh:mm:ss.mmm 星期D-----",
// with an optional suffix after the dashes (such as "num[5].").
void LogTimeLine(const char* function, int line, const char* suffix = "");

}  // namespace tarnels
