// The on-screen texts of one frame: the private-data items a video worker found in the frame
// go into the pane's text slots. Called by the worker once per frame read; it sends the
// messages the result asks for itself, outside every pane lock.
#pragma once

#include <QString>
#include <vector>

#include "media/stream/sei_private_data.h"
#include "playback/osd/osd_gps.h"
#include "shell/private_messages.h"

class PlayChannel;

// The GPS slots' labels in the language last shown.
struct GpsLabels {
    int language = -1;  // none looked up yet
    QString speed, north, south, east, west;
};

// Kept by a video worker for the frames of one run; made anew at its start.
struct OsdRunState {
    GpsJumpFilter gpsFilter;  // Reset() it after every seek
    GSensorRecord gsensor{};  // the G-sensor texts and counters, kept across frames
    GpsLabels labels;         // looked up again only when the language changes
};

struct OsdFrameResult {
    // A GPS fix was accepted: post a map track point with this position (signed degrees).
    bool gpsAccepted = false;
    double longitude = 0;
    double latitude = 0;
    std::int64_t fixSecond = -1;  // the fix's second (GpsFix::second)
    // The frame carried G-sensor values: send them (state.gsensor) while the G-sensor is on.
    bool gsensor = false;
};

// Sets every slot visible and writes the slots of the frame's items into the pane (the
// settings "gpsoverlay", "Gsensor" and "SeiAlarm" decide which are shown). `width` and
// `height` are the picture's size; `decoded` tells whether the frame decoded, since the
// caret and overlay lines change only with a shown picture. Slots without an item in this
// frame keep their texts; a damaged item changes nothing. The accepted GPS texts are
// published (SetGpsTexts).
OsdFrameResult ApplyFrameItems(PlayChannel& pane, const std::vector<SeiItem>& items, int width,
                               int height, bool decoded, OsdRunState& state);
