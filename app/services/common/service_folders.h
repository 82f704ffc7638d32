// The two folders the online services use: the program folder (read-only
// resources such as the gzip module) and the writable folder (the usage
// report file, the downloaded installer). The program's start-up fills them.
#pragma once

#include <string>

namespace vantrel::services {

struct ServiceFolders {
  std::string program_folder;   // no trailing '/'
  std::string writable_folder;  // no trailing '/'
};

}  // namespace vantrel::services
