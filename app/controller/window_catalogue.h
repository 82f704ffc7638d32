// The desktop's application windows as the controller sees them: the list
// offered for casting one window, and the few things done to a tracked window.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

using WindowHandle = unsigned long;  // an X window id

struct CatalogueWindow {
  WindowHandle handle = 0;
  std::string title;  // UTF-8
  friend bool operator==(const CatalogueWindow&, const CatalogueWindow&) = default;
};

// One application with its windows.
struct CatalogueEntry {
  std::string product_name;  // UTF-8
  std::vector<CatalogueWindow> windows;
};

class WindowCatalogue {
 public:
  virtual ~WindowCatalogue() = default;
  // Applications with visible, enabled, titled windows, in the desktop's
  // top-to-bottom order of their first window.
  virtual std::vector<CatalogueEntry> Enumerate() = 0;
  // The window still exists (minimised counts).
  virtual bool Exists(WindowHandle window) = 0;
  // Restores the window if it is minimised and brings it to the front.
  virtual void RestoreAndActivate(WindowHandle window) = 0;
};

}  // namespace vantrel
