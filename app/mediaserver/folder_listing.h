// The server lists no folders: a receiver needs one file, and a listing would
// show the LAN what lies next to it. UrlEncodePart, which this header used to
// declare, lives in media_files.h; the include keeps older callers building.
#pragma once

#include "app/mediaserver/media_files.h"
