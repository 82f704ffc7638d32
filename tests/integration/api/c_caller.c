/* Calls the C exports from plain C with hostile arguments: nothing may crash. */
#include <stdio.h>
#include <string.h>

#include "tarnels.h"

static int g_status_calls;
static void on_status(int status) {
  (void)status;
  ++g_status_calls;
}

int main(void) {
  CastDevice device;
  char long_text[4096];
  int failures = 0;
  /* 4095 'A' characters plus a terminator make one long string for every text argument below. */
  memset(long_text, 'A', sizeof long_text - 1);
  long_text[sizeof long_text - 1] = '\0';

  /* The struct size is pinned at 268 bytes, so any change to the fields of CastDevice fails here. */
  if (sizeof(CastDevice) != 268) {
    fprintf(stderr, "CastDevice is %zu bytes\n", sizeof(CastDevice));
    ++failures;
  }
  /* Registering a real callback must return non-zero; registering NULL afterwards only has to not
     crash. */
  if (addVantrelCallback(on_status) == 0) ++failures;
  addVantrelCallback(NULL);
  if (DebugOutput("%s", long_text) != -1) {
    fprintf(stderr, "DebugOutput without tarnel.log should return -1\n");
    ++failures;
  }
  if (stopVantrel() != 0) ++failures;
  if (getCastDevice(0, NULL)) ++failures;
  memset(&device, 0, sizeof device);
  (void)getCastDevice(-1, &device);
  (void)getCastDevice(1 << 30, &device);
  (void)getDeviceNum();
  setVolume(12.5f);
  /* The volume must read back exactly; 12.5 is exactly representable as a float, so plain equality
     holds. */
  if (getVolume() != 12.5f) ++failures;
  (void)startMedia(NULL, NULL, NULL);
  (void)startMedia("127.0.0.1", "1", long_text);
  (void)stopMedia();
  (void)SetAPPHwndToTrack(0);
  (void)ClearAPPHwndToTrack();
  printf("%s\n", failures == 0 ? "c_caller: ok" : "c_caller: FAILED");
  return failures == 0 ? 0 : 1;
}
