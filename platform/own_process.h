// Starting another copy of this program, as a program restarting itself does.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts this program's own executable (the file it was started from; after
// an update replaced that file, the new one) with `arguments`, the current
// environment and folder, in a session of its own, with default signal
// handling and nothing inherited but standard input, output and error. The
// new process's id, or -1 with the reason in *error.
pid_t StartOwnExecutable(const std::vector<std::string>& arguments, std::string* error);

}  // namespace platform
