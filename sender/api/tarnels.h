/* tarnels: the casting engine's exported C interface.
 *
 * Plain functions with undecorated names; results are ints (0 = success) and
 * nothing throws. Asynchronous events arrive through the status callback, on
 * library threads. Usable from C; two calls that exchange C++ containers are
 * declared for C++ callers only. */
#ifndef TARNELS_H
#define TARNELS_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(TARNELS_BUILDING)
#define TARNELS_API __attribute__((visibility("default")))
#else
#define TARNELS_API
#endif

#ifdef __cplusplus
#include <string>
#include <vector>
extern "C" {
#endif

/* Receiver record: 268 bytes, fields in this order with no gaps. Text fields
 * are zero padded; a text that fills its field has no terminating zero. */
typedef struct CastDevice {
  char name[32];
  char serviceName[32];
  char ip[16];
  int32_t airplayPort;
  int32_t raopPort;
  int32_t mirrorPort;
  int32_t reserved;
  char instanceName[32];
  char reserved2[32];
  char deviceId[32];
  char displayName[32];
  char deviceUuid[40];
  int32_t quentaPort;
} CastDevice;

/* Status codes raised through the callback. */
enum {
  TARNELS_STATUS_AUDIO_SETUP_NO_PORT = 502,
  TARNELS_STATUS_CONNECTION_LOST = 503,
  TARNELS_STATUS_RESPONDER_FAILED = 504,
  TARNELS_STATUS_RECEIVERS_CHANGED = 505,
  TARNELS_STATUS_OCCUPIED = 509,
  TARNELS_STATUS_MEDIA_LOADING = 600,
  TARNELS_STATUS_MEDIA_PLAYING = 601,
  TARNELS_STATUS_MEDIA_PAUSED = 602,
  TARNELS_STATUS_MEDIA_STOPPED = 603,
  TARNELS_STATUS_MEDIA_ERROR = 604,
  TARNELS_STATUS_MEDIA_COMPLETED = 605,
  TARNELS_STATUS_MEDIA_EXITED = 606
};

/* Result of an export whose feature this build does not contain. */
#define TARNELS_NOT_AVAILABLE (-38)

typedef void (*StatusCallback)(int status);

/* Casting session. mode 1 = extended screen, anything else = primary screen. */
TARNELS_API int startVantrel(char mode, const char* ip, const char* raopPort, const char* airplayPort);
TARNELS_API int stopVantrel(void);
TARNELS_API int addVantrelCallback(StatusCallback callback);

/* Diagnostic log: printf-style; 0 when written to "tarnel.log", -1 when that file is absent. */
TARNELS_API int DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Capture region: the one window to capture (an X window id). Always 0. */
TARNELS_API int SetAPPHwndToTrack(int window);
TARNELS_API int ClearAPPHwndToTrack(void);

/* Receiver discovery. */
TARNELS_API int startMDNSService(void);
TARNELS_API void stopMDNSService(void);
TARNELS_API int serviceBrowse(void);
TARNELS_API int getDeviceNum(void);
TARNELS_API bool getCastDevice(int index, CastDevice* device);

/* Receiver volume: attenuation in dB as a positive number. */
TARNELS_API void setVolume(float volume);
TARNELS_API float getVolume(void);

/* Media push: 0 when the receiver accepted the URL. */
TARNELS_API int startMedia(const char* ip, const char* quentaPort, const char* url);
TARNELS_API int stopMedia(void);

#ifdef __cplusplus
} /* extern "C" */

/* One application with its top-level windows (X window ids) and product name. */
struct WindowsAppInfo {
  std::vector<std::string> titles;
  std::vector<unsigned long> windows;
  uint32_t processId = 0;
  char productName[256] = {};
};

extern "C" {
TARNELS_API void getDeviceInfo(std::vector<CastDevice>* devices);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wreturn-type-c-linkage"
TARNELS_API std::vector<WindowsAppInfo> getWindowsAppInfo(void);
#pragma GCC diagnostic pop
}
#endif

#endif /* TARNELS_H */
