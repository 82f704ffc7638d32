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

class RecordingLibrary : public SenderLibrary {
 public:
  int StopVantrel() override {
    calls.push_back("stopVantrel");
    return 0;
  }
  void StopMdnsService() override { calls.push_back("stopMDNSService"); }
  int StopMedia() override {
    calls.push_back("stopMedia");
    return 0;
  }
  void DebugLine(const std::string& text) override { calls.push_back("log " + text); }

  std::vector<std::string> calls;
};

class RecordingView : public MainView {
 public:
  WindowRect ScreenRect() const override { return rect; }
  void MoveWindow(const WindowRect& to) override {
    rect = to;
    moves.push_back(to);
  }
  void RestoreAndRaise() override { ++restores; }
  void HideWindow() override { ++hides; }
  ExitChoice AskExit(bool casting) override {
    asked_while_casting = casting;
    return exit_answer;
  }
  void EndMainWindow(int result) override { end_results.push_back(result); }

  WindowRect rect{100, 50, 740, 470};
  std::vector<WindowRect> moves;
  int restores = 0;
  int hides = 0;
  ExitChoice exit_answer = ExitChoice::kExit;
  bool asked_while_casting = false;
  std::vector<int> end_results;
};

}  // namespace vantrel::testing
