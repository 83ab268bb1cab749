// Play by file, in the real korvane-player, of a recording whose file cannot be read to its
// end: a stretch of it that the disk answers with EIO (the fault disk) lasting to the file's
// end ends the play there, and that is told once, with the recording and the system's reason;
// fast play of a recording cut short reaches its last whole picture, as normal play does. The
// skip over a stretch in the middle, timed, is read_fault_play_journey_gui_test.cpp's.
#include <filesystem>

#include "tests/app/read_fault_play.h"

using namespace player_test;

namespace {

constexpr int kPatience = kReadFaultPatienceMs;
constexpr int kSeconds = kStretchRecordingSeconds;
constexpr int kLastFrame = kStretchLastFrame;

TEST_F(ReadFaultPlayJourney, NothingReadableAfterTheStretchEndsThePlayAndIsToldOnce) {
    ASSERT_TRUE(disk_.BadVideoFrames("zeb00000.qbv", kBadFrom, kLastFrame + 1));
    const PlayOutcome outcome = PlayByFile(disk_.Root(), "read-fault-end");
    EXPECT_GE(outcome.lastBefore, kBadFrom - 10);
    EXPECT_LT(outcome.last, kBadFrom) << "nothing after the stretch";
    ASSERT_EQ(outcome.prompts.size(), 1) << outcome.prompts.join('\n').toStdString();
    EXPECT_TRUE(outcome.prompts[0].contains(QString::fromStdString(disk_.OnDisk("zeb00000.qbv"))));
    EXPECT_TRUE(outcome.prompts[0].contains("Input/output error"));
}

TEST(CutShortFastPlayJourney, FastPlayReachesTheLastWholePicture) {
    fixtures::TempFolder disk;
    fixtures::RecorderDiskSpec spec;
    spec.recordings.push_back(CounterRecording(0, 1, RecorderNow() - 3600, kSeconds, 0, 176, 144));
    fixtures::WriteRecorderDisk(disk.path(), spec);
    std::string file;
    for (const auto& e : std::filesystem::recursive_directory_iterator(disk.path()))
        if (e.path().filename() == "zeb00000.qbv") file = e.path().string();
    ASSERT_FALSE(file.empty());
    const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(file);
    const fixtures::StoredRecording stored = fixtures::ReadStoredRecording(bytes);
    // Cut inside video frame 270: key frames 275 and later lie past the cut; a skip from key
    // frame 250 towards them would end the play short of frame 269.
    std::size_t n = 0;
    for (int video = -1; n < stored.frames.size(); ++n)
        if (!stored.frames[n].audio && ++video == 270) break;
    ASSERT_LT(n, stored.frames.size());
    const std::int64_t cut = stored.Inside(n);
    ASSERT_TRUE(fixtures::WriteCutCopy(file, bytes, cut));
    const int lastWhole = static_cast<int>(stored.WholeBefore(cut).video) - 1;
    ASSERT_GE(lastWhole, 265);
    const PlayOutcome outcome = PlayByFile(disk.path(), "cut-short-fast", [](xcb_window_t window) {
        Screen screen;
        const QRect label = ControlIn(screen.Size(window), kIdSpeedLabel);
        const QImage x1 = screen.Grab(window, label);
        Keys({"Right"});  // x 16
        EXPECT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window, label), x1) > 0; },
                              kPatience));
        screen.Save(window, "cut-short-fast-x16");
    });
    EXPECT_EQ(outcome.last, lastWhole) << "the last whole picture";
    EXPECT_TRUE(outcome.prompts.isEmpty()) << outcome.prompts.join('\n').toStdString();
}

}  // namespace
