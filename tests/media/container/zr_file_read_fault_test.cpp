// The recording reader over a stretch the disk answers with EIO (the fault disk): a frame
// that cannot be read tells its fault and the system's error, and the sound reader goes on
// with the frames after the stretch, as the picture does; a file that simply ends is no fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

namespace fs = std::filesystem;

TEST(ZrFileReadFault, SoundFramesThatCannotBeReadArePassedOverWithTheirError) {
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fs::create_directories(base.File("source"));
    fs::create_directories(base.File("disk"));
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.videoFrames = 100;
    fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, spec.videoFrames);
    ASSERT_TRUE(fixtures::WriteRecording(base.File("source/clip.qbv"), spec));
    const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(base.File("source/clip.qbv"));
    const fixtures::StoredRecording stored = fixtures::ReadStoredRecording(bytes);
    std::vector<std::size_t> audio;
    for (std::size_t n = 0; n < stored.frames.size(); ++n)
        if (stored.frames[n].audio) audio.push_back(n);
    ASSERT_GT(audio.size(), 60u);
    auto disk =
        std::make_unique<fixtures::FaultDisk>(mounts, base.File("source"), base.File("disk"));
    if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
    // Sound frames 20 to 39 cannot be read.
    const std::int64_t from = stored.Inside(audio[20]);
    disk->ReadError("clip.qbv", static_cast<std::uint64_t>(from),
                    static_cast<std::uint64_t>(stored.frames[audio[40]].offset - from));

    const std::wstring path = Utf8ToWide(base.File("disk/clip.qbv").c_str());
    MediaFileHandle* h = ZR_FileOpen(path.c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    std::vector<std::uint8_t> buffer(0x10000);
    int read = 0, failed = 0, error = 0;
    for (std::size_t n = 0; n < audio.size(); ++n) {
        DWORD stamp = 0, duration = 0;
        if (ZR_FileReadAudioFrame(h, buffer.data(), static_cast<DWORD>(buffer.size()), &stamp,
                                  &duration) > 0) {
            ++read;
            EXPECT_EQ(ZR_FileGetAudioReadFault(h, &error), 0);
            continue;
        }
        ASSERT_EQ(ZR_FileGetAudioReadFault(h, &error), 1) << n;
        EXPECT_EQ(error, EIO);
        ++failed;
    }
    EXPECT_EQ(failed, 20);
    EXPECT_EQ(read, static_cast<int>(audio.size()) - 20);
    DWORD stamp = 0, duration = 0;
    EXPECT_EQ(ZR_FileReadAudioFrame(h, buffer.data(), static_cast<DWORD>(buffer.size()), &stamp,
                                    &duration),
              0)
        << "the track's end";
    EXPECT_EQ(ZR_FileGetAudioReadFault(h, &error), 0);
    ZR_FileClose(h);
}

}  // namespace
