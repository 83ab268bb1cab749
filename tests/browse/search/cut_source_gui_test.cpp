// The recordings a range marked during play by time is cut from: those of the play's source
// (its disk, or the lists a folder or event play was given), channels ascending, each once,
// none of a channel with nothing in the range; still there after play ended. Cut through the
// back-up job, one inside and two across the ends give three files.
#include <gtest/gtest.h>

#include <QApplication>

#include "browse/backup/backup_job.h"
#include "browse/backup/cut_plan.h"
#include "browse/search/time_play_driver.h"
#include "tests/browse/backup/backup_fixture.h"

namespace {

using backuptest::FolderNames;
using fixtures::TempFolder;

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00
constexpr std::uint64_t kStartMs = std::uint64_t{kStart} * 1000;

class CutSource : public ::testing::Test {
  protected:
    void SetUp() override {
        // Channels 1, 2 and 3 of 8 s at 0, 10 and 20 s, channel 4 at 100 s.
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 6;
        const std::uint32_t starts[] = {0, 10, 20, 100};
        for (std::uint8_t c = 1; c <= 4; ++c) {
            spec.recordings.push_back(
                backuptest::Recording(c - 1u, c, kStart + starts[c - 1], "B7", 200));
            spec.recordings.back().spec.keyInterval = 50;
        }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        driver_.starter = [](int, const PaneStart&) { return true; };
        driver_.stopper = [](int) { return true; };
        driver_.selectedPane = [] { return 0; };
    }

    // Plays the disk from the index, or from per-channel lists in which channel 2's
    // recording is listed twice (a recorder's index may list it by descriptor and by
    // current-file record).
    void Play(bool fromLists) {
        if (!fromLists) {
            TimePlayCriteria criteria;
            criteria.roots = {disk_.path()};
            ASSERT_TRUE(driver_.Start(criteria, 0, kStart, kStart + 200));
            return;
        }
        ChannelRecordings lists(kTimePlayChannels);
        for (const RecordingEntry& e : backuptest::SearchEntries({disk_.path()}))
            lists[static_cast<std::size_t>(e.channel)].push_back(e);
        lists[1].push_back(lists[1].front());
        ASSERT_TRUE(driver_.StartLists(lists, kStart, kStart + 200));
    }

    static std::vector<int> Channels(const std::vector<RecordingEntry>& entries) {
        std::vector<int> channels;
        for (const RecordingEntry& e : entries) channels.push_back(e.result.channel);
        return channels;
    }

    TempFolder disk_;
    TimePlayDriver driver_;
};

TEST_F(CutSource, TheRecordingsOfThePlaysSourceThatTheRangeTouches) {
    struct Case {
        std::uint64_t from, to;  // ms after the first recording's start
        std::vector<int> channels;
    } const cases[] = {
        {5000, 22000, {1, 2, 3}},   // one inside, two across the ends
        {40000, 90000, {}},         // a gap in every channel
        {7500, 9500, {1}},          // the last second of channel 1 only
        {95000, 300000, {4}},       // past the play's end: the source still holds it
        {0, 200000, {1, 2, 3, 4}},  // all of it, each once
    };
    for (bool fromLists : {false, true}) {
        Play(fromLists);
        for (const Case& c : cases)
            EXPECT_EQ(Channels(driver_.RecordingsIn(kStartMs + c.from, kStartMs + c.to)),
                      c.channels)
                << (fromLists ? "lists " : "disk ") << c.from << ".." << c.to;
        EXPECT_TRUE(driver_.RecordingsIn(kStartMs + 9000, kStartMs + 5000).empty());
    }
}

TEST_F(CutSource, AfterPlayEndedTheCutStillWritesOneFilePerRecording) {
    for (bool fromLists : {false, true}) {
        Play(fromLists);
        driver_.Stop();
        TempFolder out;
        CutRequest request;
        request.fromMs = kStartMs + 5000;
        request.toMs = kStartMs + 22000;
        request.entries = driver_.RecordingsIn(request.fromMs, request.toMs);
        request.folder = out.path();
        request.byTime = true;
        BackupPlan plan = MakeCutPlan(request);
        ASSERT_EQ(plan.parts.size(), 3u);
        EXPECT_FALSE(plan.parts[0].whole);
        EXPECT_TRUE(plan.parts[1].whole);
        EXPECT_FALSE(plan.parts[2].whole);
        BackupReport report;
        auto job = shell::StartJob(plan.total);
        ASSERT_EQ(RunBackupPlan(*job, plan, report), shell::JobOutcome::Done);
        EXPECT_EQ(
            FolderNames(out.path()),
            (std::vector<std::string>{"B7_CH1_20160501083005_0.qbv", "B7_CH2_20160501083010_1.qbv",
                                      "B7_CH3_20160501083020_2.qbv"}));
    }
}

}  // namespace
