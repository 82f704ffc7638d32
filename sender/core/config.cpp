/*
 * Loads pixel_s into picture.ipix when both the key and the value exist, otherwise keeps the
 * current ipix, then sets the stream size from ipix, logs the three values and returns ipix.
 */
#include "sender/core/config.h"

#include "platform/registry.h"
#include "sender/core/log.h"

namespace tarnels {

int GetConfig(PictureSettings& picture) {
  if (auto key = platform::RegistryKey::Open("Software\\vantrel")) {
    if (auto value = key->ReadDword("pixel_s")) picture.ipix = static_cast<int>(*value);
  }
  switch (picture.ipix.load()) {
    case 1:
    case 3:
      picture.iairplaywidth = 1920;
      picture.iairplayheight = 1080;
      break;
    case 2:
      picture.iairplaywidth = 1280;
      picture.iairplayheight = 720;
      break;
    // Any other ipix, such as 0 or 5, keeps the previous width and height.
    default:
      break;  // keep the size set last
  }
  Log("getConfig:ipix=[%d],iairplaywidth=[%d], iairplayheight=[%d]", picture.ipix.load(), picture.iairplaywidth.load(),
      picture.iairplayheight.load());
  return picture.ipix;
}

}  // namespace tarnels
