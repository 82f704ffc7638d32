// The library's one setting: the picture size of the mirrored stream.
#pragma once

#include "sender/core/session_state.h"

namespace tarnels {

// Reads "pixel_s" from "Software\\vantrel" into picture.ipix and sets the
// picture size from it; returns ipix.
int GetConfig(PictureSettings& picture);

}  // namespace tarnels
