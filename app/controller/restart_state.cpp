/*
 * Keeps the restart hint in the settings registry key. If the key cannot be created or opened,
 * both functions do nothing.
 */
#include "app/controller/restart_state.h"

#include <cstdint>

#include "app/controller/sender_library.h"
#include "app/controller/settings_store.h"
#include "platform/registry.h"

namespace vantrel {

void WriteRestartState(int reopen, const RestartWindow& window) {
  auto key = platform::RegistryKey::Create(kSettingsKey);
  if (!key) return;
  key->Write(kOpenReceiveValue, static_cast<uint32_t>(reopen));
  // When reopen is not 1, zeros are stored, so the next read leaves the window where it is.
  const WindowRect rect = reopen == 1 ? window.ScreenRect() : WindowRect{};
  key->Write(kRectLeftValue, static_cast<uint32_t>(rect.left));
  key->Write(kRectTopValue, static_cast<uint32_t>(rect.top));
  key->Write(kRectRightValue, static_cast<uint32_t>(rect.right));
  key->Write(kRectBottomValue, static_cast<uint32_t>(rect.bottom));
}

void ReadRestartState(RestartWindow& window, RestartFlags& flags, SenderLibrary& library) {
  const auto key = platform::RegistryKey::Open(kSettingsKey);
  if (!key) return;
  // Without a stored 1, the read goes on only if reopen_receiver was already set earlier in this
  // run.
  if (key->ReadDword(kOpenReceiveValue) == 1u) {
    flags.reopen_receiver = true;
  } else if (!flags.reopen_receiver) {
    return;
  }
  const auto read = [&key](std::string_view name) {
    // Values are stored as DWORDs, and the cast through int32_t brings back negative coordinates
    // (0xFFFFFF9C becomes -100). A missing value reads as 0.
    return static_cast<int>(static_cast<int32_t>(key->ReadDword(name).value_or(0)));
  };
  const WindowRect rect{read(kRectLeftValue), read(kRectTopValue), read(kRectRightValue), read(kRectBottomValue)};
  // A zero left or top counts as no saved place, and window_placed limits the move to once per
  // run.
  if (rect.left != 0 && rect.top != 0 && !flags.window_placed) {
    flags.window_placed = true;
    window.MoveWindow(rect);
    library.DebugLine("---------ReadRect MoveWindow---------");
  }
}

}  // namespace vantrel
