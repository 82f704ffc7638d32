// Loads the gzip module from the folder of the test binary (build/bin), as
// the program loads it from its own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "app/services/http/gunzip.h"

std::string TestProgramFolder() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string folder(path, length > 0 ? static_cast<size_t>(length) : 0);
  return folder.substr(0, folder.rfind('/'));
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!vantrel::services::LoadGzipLibrary(TestProgramFolder())) {
    fprintf(stderr, "gzip.so not found next to the test binary\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
