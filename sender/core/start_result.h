// Results of startVantrel: 0 when the session runs, otherwise why it did not
// start. Every module that ends a start returns one of these; the command-line
// sender names them with the same constants.
#pragma once

namespace tarnels {

enum StartResult : int {
  kStartOk = 0,
  kStartBusy = 1,                    // already casting in that mode, or the previous session did not end in time
  kStartPrimaryNotReady = -1,        // two monitors remain (also the x264 set-up failure, see below)
  kStartExtendedNotReady = 501,      // only one monitor after the extended desktop was asked for
  kStartConnectFailed = 101,         // a connection to the receiver failed
  kStartUnsupportedTransport = 307,  // the receiver answered "RTSP/1.0 461 Unsupported Transport"
  kStartNotEnoughBandwidth = 506,    // the receiver answered "RTSP/1.0 453 Not Enough Bandwidth"

  // Capture and encoder set-up.
  kStartEncoderFailed = -1,     // x264 could not be opened
  kStartOpenVideoFailed = 102,  // the screen capture device could not be opened
  kStartStreamInfoFailed = 105,
  kStartDecoderFailed = 106,
  kStartOutputFormatFailed = 107,
  kStartOutputStreamFailed = 108,
  kStartNoVideoStream = 109,
  kStartFramesFailed = 110,
  kStartNoInputCodec = 111,
  kStartNoOutputCodec = 112,

  // Capture region.
  kStartRegionKeyFailed = 113,    // the capture settings key can neither be opened nor created
  kStartRegionValueFailed = 114,  // a region value could not be written
};

}  // namespace tarnels
