/* mirelo: the player for what the receiver service (tarnelr_sdk.h) receives.
 * Pass outputStream to setKestra as the output, and return
 * kestraStatusHandle(type, value) from the status callback: a sender's
 * pictures then play in a window of the calling Qt program and its sound on
 * the default PulseAudio sink.
 *
 * The window is made on the Qt program's main thread (a QApplication must
 * exist there; without one only the sound plays). It opens when a sender
 * connects (201), shows the newest picture, and hides when the session ends
 * (203) or the service stops (101).
 */
#ifndef MIRELO_H
#define MIRELO_H

#include "tarnelr_sdk.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MIRELO_BUILDING)
#define MIRELO_API __attribute__((visibility("default")))
#else
#define MIRELO_API
#endif

/* The player's part of a status code of the receiver service. Returns 0. */
MIRELO_API int kestraStatusHandle(int type, int value);
/* A picture, a block of sound or a volume change to play (see TarnelrMedia);
 * any thread; returns quickly. */
MIRELO_API void outputStream(const TarnelrMedia* media);

#ifdef __cplusplus
}
#endif

#endif
