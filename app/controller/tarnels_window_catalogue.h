// The window catalogue of the desktop: the engine's enumeration
// (getWindowsAppInfo, titles in GBK) read as UTF-8, and the platform's
// window control for the tracked window.
#pragma once

#include <memory>

#include "app/controller/sender_library.h"
#include "app/controller/window_catalogue.h"
#include "platform/window_control.h"

namespace vantrel {

class TarnelsWindowCatalogue : public WindowCatalogue {
 public:
  explicit TarnelsWindowCatalogue(SenderLibrary& engine);

  std::vector<CatalogueEntry> Enumerate() override;
  bool Exists(WindowHandle window) override;
  void RestoreAndActivate(WindowHandle window) override;

 private:
  SenderLibrary& engine_;
  std::unique_ptr<platform::WindowControl> control_;
};

}  // namespace vantrel
