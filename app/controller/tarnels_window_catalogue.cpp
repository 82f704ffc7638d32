/*
 * Adapts the engine's window enumeration to the catalogue: product names and titles are converted
 * to UTF-8 and paired with their window handles, while existence checks and restoring go to the
 * X11 window control the catalogue creates once.
 */
#include "app/controller/tarnels_window_catalogue.h"

#include <algorithm>

#include "app/controller/cast_device_text.h"
#include "app/services/common/ansi_text.h"

namespace vantrel {
namespace {

// How long a restored window may take to appear before casting goes on.
constexpr std::chrono::milliseconds kRestoreWait{1000};

}  // namespace

TarnelsWindowCatalogue::TarnelsWindowCatalogue(SenderLibrary& engine)
    : engine_(engine), control_(platform::MakeX11WindowControl()) {}

std::vector<CatalogueEntry> TarnelsWindowCatalogue::Enumerate() {
  std::vector<CatalogueEntry> entries;
  for (const WindowsAppInfo& app : engine_.GetWindowsAppInfo()) {
    CatalogueEntry entry;
    entry.product_name = services::AnsiToUtf8(FieldText(app.productName));
    // Titles and windows are paired by index, so a longer list's unpaired tail is dropped, and an
    // application with no pairs is still listed with no windows.
    const std::size_t count = std::min(app.titles.size(), app.windows.size());
    for (std::size_t i = 0; i < count; ++i)
      entry.windows.push_back({app.windows[i], services::AnsiToUtf8(app.titles[i])});
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool TarnelsWindowCatalogue::Exists(WindowHandle window) { return control_->Exists(window); }

void TarnelsWindowCatalogue::RestoreAndActivate(WindowHandle window) {
  control_->RestoreAndActivate(window, kRestoreWait);
}

}  // namespace vantrel
