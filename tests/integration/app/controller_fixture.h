// Fresh stores for each controller test: the registry, the writable program
// folder and the log live in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controller/main_controller.h"
#include "platform/registry.h"
#include "tests/integration/app/controller_fakes.h"
#include "tests/integration/app/temp_folder.h"

namespace vantrel::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
    ::setenv("VANTREL_DATA_DIR", (temp_.path() / "data").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("VANTREL_DATA_DIR");
  }

  static void Store(std::string_view key, std::string_view name, const platform::RegistryValue& value) {
    auto opened = platform::RegistryKey::Create(key);
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(opened->Write(name, value));
  }
  static std::optional<platform::RegistryValue> Stored(std::string_view key, std::string_view name) {
    const auto opened = platform::RegistryKey::Open(key);
    if (!opened) return std::nullopt;
    return opened->Read(name);
  }
  std::filesystem::path DataFolder() const { return temp_.path() / "data"; }

  TempFolder temp_;
};

// The view and engine fakes under the names the store tests use.
using RecordingLibrary = FakeEngine;
using RecordingView = FakeView;

}  // namespace vantrel::testing
