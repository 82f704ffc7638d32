/* tarnelrSDK: this PC as a receiver that other senders find by name and
 * mirror their screen (and sound) to. The service announces itself over
 * DNS-SD, takes mirroring, sound and media-push sessions, and hands what it
 * receives to a player through an output function (libmirelo's
 * outputStream, or the caller's own).
 *
 * Usage: setKestra(...) configures the next start; startVantrelService()
 * starts it; stopVantrelService() stops it. Every call may come from any
 * thread; they are serialised inside.
 *
 * The status callback is called on the service's own event thread, one call
 * at a time and in order. It must return promptly and must not wait for a
 * thread that may be inside stopVantrelService(), which waits for the
 * events it queued to be delivered (post work to your own thread instead),
 * and must not call this library's functions.
 */
#ifndef TARNELR_SDK_H
#define TARNELR_SDK_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TARNELR_BUILDING)
#define TARNELR_API __attribute__((visibility("default")))
#else
#define TARNELR_API
#endif

/* Status codes passed to the status callback as its type. */
enum {
  TARNELR_SERVICE_STARTED = 100,    /* value 0: the service accepts senders */
  TARNELR_SERVICE_STOPPED = 101,    /* value 0: stopVantrelService finished */
  TARNELR_CANNOT_LISTEN = 102,      /* value 0: the service's ports could not be opened; it is not running */
  TARNELR_NOT_ANNOUNCED = 103,      /* value 0: the name could not be announced (taken by another host, or no
                                       responder); the service runs, but senders do not find it by name */
  TARNELR_NOT_CONFIGURED = 104,     /* value 0: startVantrelService before setKestra; nothing started */
  TARNELR_SENDER_CONNECTED = 201,   /* value: session number (1, 2, ...): a sender began mirroring */
  TARNELR_WAITING = 202,            /* value 0: a sender left; the service waits for the next one */
  TARNELR_SESSION_ENDED = 203       /* value: the session number of 201: that mirroring ended */
};
/* Every 201 is followed, once that sender leaves (or the service stops), by
 * 203 with the same number and then 202. Codes 204 to 206 are not sent. */

/* What the service hands to the player. */
enum {
  TARNELR_MEDIA_PICTURE = 1, /* a decoded picture: width, height, format, planes, strides */
  TARNELR_MEDIA_SOUND = 2,   /* decoded sound: samples, frames (interleaved stereo float, 44100 Hz) */
  TARNELR_MEDIA_VOLUME = 3   /* the sender's volume: decibels (0 full, -30 lowest, -144 silent) */
};
/* Picture formats: planar YUV, three planes, limited range unless _FULL. */
enum {
  TARNELR_YUV420 = 0,
  TARNELR_YUV422 = 1,
  TARNELR_YUV444 = 2,
  TARNELR_YUV420_FULL = 3,
  TARNELR_YUV422_FULL = 4,
  TARNELR_YUV444_FULL = 5
};

typedef struct TarnelrMedia {
  int kind;
  int width, height, format;
  const unsigned char* planes[3];
  int strides[3];
  const float* samples;
  int frames;
  float decibels;
} TarnelrMedia;

/* Called with each picture (on the thread that decoded it) and each block of
 * sound (on the sound thread); the data is valid only during the call. */
typedef void (*TarnelrOutput)(const TarnelrMedia* media);
/* Called with (status code, value); its result is ignored by the service. */
typedef int (*TarnelrStatusCallback)(int type, int value);

/* Configures the next start: the picture size offered to senders (0 x 0: the
 * size chosen with setConfig, else 1920 x 1080), the name to announce (null
 * or empty: this computer's host name), the status callback and the output
 * (either may be null). reserved must be null. Returns 0, or -1 when a size
 * is out of range (16..8192) and nothing changed. A running service keeps
 * its settings until it is started again. */
TARNELR_API int setKestra(int width, int height, const char* name, TarnelrStatusCallback callback,
                          TarnelrOutput output, void* reserved);
/* Starts the service with the settings of setKestra. Returns 0 once it
 * accepts senders (100 is also reported) or when it already runs, else the
 * failure's status code (also reported). The announcement completes in the
 * background; 103 reports its failure. */
TARNELR_API int startVantrelService(void);
/* Stops the service: withdraws the name, ends every session (reporting 203
 * and 202 for an active one), closes the ports, reports 101 and returns
 * after all of these were delivered. Does nothing when it is not running. */
TARNELR_API void stopVantrelService(void);
/* Copies the receiver name into buffer (at most size - 1 bytes, then a zero
 * byte): the configured name, else empty. Returns its length. */
TARNELR_API int getDeviceName(char* buffer, int size);
/* setConfig(1, choice): the picture size offered when setKestra gives 0 x 0
 * (3: 1920 x 1080, 2: 1280 x 720, anything else: 1920 x 1080). Other items
 * are ignored. Takes effect at the next start. */
TARNELR_API void setConfig(int item, int value);

#ifdef __cplusplus
}
#endif

#endif
