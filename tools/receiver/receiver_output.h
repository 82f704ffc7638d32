// Where the reference receiver writes what it saw (the --out folder).
#pragma once

#include <filesystem>

namespace receiver {

struct OutputOptions {
  std::filesystem::path out_dir;  // empty: write nothing
};

}  // namespace receiver
