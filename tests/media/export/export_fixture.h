// What the export and cut tests share: wide paths for the writers, recordings written to the
// test folder, and the recording the marked-range cases of cut_ranges.h are for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/core/str_convert.h"
#include "tests/fixtures/cut_ranges.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace exporttest {

namespace fs = std::filesystem;
using fixtures::RecordingAudio;
using fixtures::RecordingSpec;
using fixtures::WrittenFrame;
using fixtures::WrittenRecording;

inline std::wstring Wide(const std::string& path) {
    return Utf8ToWide(path.c_str());
}

// Writes `spec` to the test folder as `name`; the path.
inline std::string MakeRecording(const std::string& name, const RecordingSpec& spec,
                                 WrittenRecording* written = nullptr) {
    std::string path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteRecording(path, spec, written));
    return path;
}

// 8 s at 25 pictures a second (stamps 0 to 7960), key frames at 0, 2, 4 and 6 s, no sound.
inline RecordingSpec CutRangeSpec() {
    RecordingSpec spec;
    spec.videoFrames = 200;
    spec.keyInterval = 50;
    return spec;
}

}  // namespace exporttest
