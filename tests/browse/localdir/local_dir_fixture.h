// A folder of copied recordings for the local-folder tests: short real recordings of a given
// channel, start and length, written from one encoded key frame used again and again.
#pragma once

#include <string>
#include <vector>

#include "tests/fixtures/recording_builder.h"

namespace localdirtest {

constexpr std::uint32_t kTen = 1462096800;  // 2016-05-01 10:00:00

// A recording of `seconds` (one frame a second) on 0-based `channel` from `start`.
inline bool WriteClip(const std::string& path, int channel, std::uint32_t start, int seconds) {
    static const std::vector<fixtures::EncodedFrame> frame = [] {
        fixtures::RecordingSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.videoFrames = 1;
        spec.keyInterval = 1;
        return fixtures::EncodeRecordingVideo(spec);
    }();
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.fps = 1;
    spec.keyInterval = 1;
    spec.videoFrames = seconds + 1;
    spec.startTime = start;
    spec.channel = static_cast<std::uint16_t>(channel);
    return fixtures::WriteRecordingFrames(path, spec, frame);
}

}  // namespace localdirtest
