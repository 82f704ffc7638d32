// The exported interface's types next to the engine's own: the C record
// CastDevice of tarnels.h and tarnels::CastDevice share one layout, the
// status codes one set of values, and WindowsAppInfo one set of members.
// The exports convert with these helpers; the checks keep both sides equal.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "sender/api/tarnels.h"
#include "sender/core/cast_device.h"
#include "sender/core/status.h"
#include "sender/windows/window_catalogue.h"

namespace tarnels::abi {

// Fails the build when a field of the exported C record has a different offset or size than the
// same field of the engine's record. Checking both means a field that moved or grew is caught even
// if the total size stays the same.
#define TARNELS_SAME_FIELD(field)                                                        \
  static_assert(offsetof(::CastDevice, field) == offsetof(tarnels::CastDevice, field) && \
                    sizeof(::CastDevice::field) == sizeof(tarnels::CastDevice::field),   \
                "field " #field " of the exported record differs from the engine's")
TARNELS_SAME_FIELD(name);
TARNELS_SAME_FIELD(serviceName);
TARNELS_SAME_FIELD(ip);
TARNELS_SAME_FIELD(airplayPort);
TARNELS_SAME_FIELD(raopPort);
TARNELS_SAME_FIELD(mirrorPort);
TARNELS_SAME_FIELD(reserved);
TARNELS_SAME_FIELD(instanceName);
TARNELS_SAME_FIELD(reserved2);
TARNELS_SAME_FIELD(deviceId);
TARNELS_SAME_FIELD(displayName);
TARNELS_SAME_FIELD(deviceUuid);
TARNELS_SAME_FIELD(quentaPort);
#undef TARNELS_SAME_FIELD
// Equal total sizes also catch a difference at the end, such as a trailing member or padding on
// one side only.
static_assert(sizeof(::CastDevice) == sizeof(tarnels::CastDevice));

// Each status code must have the same number in both sets, so the exports can pass a code across
// without translating it.
static_assert(int{TARNELS_STATUS_AUDIO_SETUP_NO_PORT} == int{kStatusAudioSetupNoPort});
static_assert(int{TARNELS_STATUS_CONNECTION_LOST} == int{kStatusConnectionLost});
static_assert(int{TARNELS_STATUS_RESPONDER_FAILED} == int{kStatusResponderFailed});
static_assert(int{TARNELS_STATUS_RECEIVERS_CHANGED} == int{kStatusReceiversChanged});
static_assert(int{TARNELS_STATUS_OCCUPIED} == int{kStatusOccupied});
static_assert(int{TARNELS_STATUS_MEDIA_LOADING} == int{kStatusMediaLoading});
static_assert(int{TARNELS_STATUS_MEDIA_PLAYING} == int{kStatusMediaPlaying});
static_assert(int{TARNELS_STATUS_MEDIA_PAUSED} == int{kStatusMediaPaused});
static_assert(int{TARNELS_STATUS_MEDIA_STOPPED} == int{kStatusMediaStopped});
static_assert(int{TARNELS_STATUS_MEDIA_ERROR} == int{kStatusMediaError});
static_assert(int{TARNELS_STATUS_MEDIA_COMPLETED} == int{kStatusMediaCompleted});
static_assert(int{TARNELS_STATUS_MEDIA_EXITED} == int{kStatusMediaExited});

// Copying the raw bytes is valid only because the checks above prove that both records share
// layout and size. Every field is carried, reserved ones included.
inline ::CastDevice Exported(const tarnels::CastDevice& device) {
  ::CastDevice out;
  std::memcpy(&out, &device, sizeof out);
  return out;
}

// The engine's list is taken by value, so its title and window lists can be moved into the
// exported entries instead of copied.
inline std::vector<::WindowsAppInfo> Exported(std::vector<tarnels::WindowsAppInfo> apps) {
  std::vector<::WindowsAppInfo> out(apps.size());
  for (size_t i = 0; i < apps.size(); ++i) {
    out[i].titles = std::move(apps[i].titles);
    out[i].windows = std::move(apps[i].windows);
    out[i].processId = apps[i].processId;
    // The product name is a fixed array copied whole, including bytes past its text. The assertion
    // keeps a size change on either side from overrunning or truncating it.
    static_assert(sizeof out[i].productName == sizeof apps[i].productName);
    std::memcpy(out[i].productName, apps[i].productName, sizeof out[i].productName);
  }
  return out;
}

}  // namespace tarnels::abi
