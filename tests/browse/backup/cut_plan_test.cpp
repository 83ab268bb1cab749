/*
 * Checks how a time range over several recordings becomes a list of parts, and how a job then
 * writes them. A CutRequest goes through MakeCutPlan, the tests compare the parts' ends and the
 * total with hand-worked times, and RunBackupPlan writes files that are opened again to count
 * frames and sound. The recordings have known gaps and a key frame every 2 s, so the expected
 * numbers follow from the layout alone. The last test damages sources, targets and limits, and
 * cancels a running job from a second thread.
 */
#include "browse/backup/cut_plan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "browse/backup/backup_job.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/converter/avi_reader.h"

namespace {

using backuptest::FolderNames;
using backuptest::Recording;
using backuptest::SearchEntries;
using fixtures::ReadFileBytes;
using fixtures::TempFolder;

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00
// The start is widened before it is multiplied, since 1462091400 times 1000 does not fit in 32
// bits.
constexpr std::uint64_t kStartMs = std::uint64_t{kStart} * 1000;

// 200 frames of 40 ms. The last one begins at 199 x 40 = 7960 ms, and it is this figure, not 8000,
// that the plans use as the length.
fixtures::DiskRecording EightSeconds(std::uint32_t fileNo, std::uint8_t channel,
                                     std::uint32_t start) {
    fixtures::DiskRecording r = Recording(fileNo, channel, start, "B7", 200);
    r.spec.keyInterval = 50;  // key frames every 2 s
    return r;
}

// Three channels of 8 s: 1 at 0 s, 2 at 10 s, 3 at 20 s, and 4 at 100 s; listed by channel.
class CutPlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 6;
        spec.recordings = {EightSeconds(0, 1, kStart), EightSeconds(1, 2, kStart + 10),
                           EightSeconds(2, 3, kStart + 20), EightSeconds(3, 4, kStart + 100)};
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        entries_ = SearchEntries({disk_.path()});
        ASSERT_EQ(entries_.size(), 4u);
        // The search lists the newest first, which would be channels 4, 3, 2, 1. The tests index
        // by channel, so entries_[0] has to be channel 1, and the numbers in the file names follow
        // this order too.
        std::sort(entries_.begin(), entries_.end(),
                  [](const RecordingEntry& a, const RecordingEntry& b) {
                      return a.result.channel < b.result.channel;
                  });
    }

    // Offers all four recordings whatever the range, so leaving out those it does not touch is the
    // plan's work.
    CutRequest ByTime(std::uint64_t from, std::uint64_t to, bool avi = false) const {
        CutRequest request;
        request.entries = entries_;
        request.fromMs = from;
        request.toMs = to;
        request.folder = out_.path();
        request.avi = avi;
        request.byTime = true;
        return request;
    }

    // The job is started with the plan's own total, so its bar and the plan count in the same
    // unit.
    static shell::JobOutcome Run(const BackupPlan& plan, BackupReport& report) {
        auto job = shell::StartJob(plan.total);
        return RunBackupPlan(*job, plan, report);
    }

    TempFolder disk_;
    TempFolder out_;
    std::vector<RecordingEntry> entries_;
};

TEST_F(CutPlanTest, NamesFollowTheWriterAndTheWayTheRecordingPlays) {
    RecordingEntry entry = entries_[2];  // channel 3, bus "B7"
    CutRequest request;
    request.window = 5;
    // The half second is dropped in the stamp: 21.5 s after 08:30:00 is written as 083021.
    const std::uint64_t at = kStartMs + 21500;  // 08:30:21
    // The trailing number has two sources: the window plus one, here 5 + 1 = 6, for a cut by file,
    // and the position passed in, here 2, for a cut by time. A local file's name has no such
    // number. The channel has two digits only in the recording names of a cut by file.
    struct Case {
        bool avi, local, byTime;
        const char* name;
    } const cases[] = {
        {false, false, false, "B7_CH03_20160501083021_6.qbv"},
        {false, true, false, "B7_CH0320160501083021.qbv"},
        {true, false, false, "B7_CH3_20160501083021_6.avi"},
        {true, true, false, "20160501083021.avi"},
        {false, false, true, "B7_CH3_20160501083021_2.qbv"},
        {true, false, true, "B7_CH3_20160501083021_2.avi"},
    };
    for (const Case& c : cases) {
        request.avi = c.avi;
        request.localFile = c.local;
        request.byTime = c.byTime;
        EXPECT_EQ(CutOutputName(request, entry, at, 2), c.name);
    }
    entry.busNumber = L"a/b";  // a bus text never leaves the folder
    request.byTime = false;
    request.avi = false;
    request.localFile = false;
    // The cleaning is applied to the finished name, so the slash in the bus text becomes an
    // underscore while the suffix and the rest stay as they were.
    EXPECT_EQ(CleanFileNameText(CutOutputName(request, entry, at, 0)),
              "a_b_CH03_20160501083021_6.qbv");
}

TEST_F(CutPlanTest, ByTimeOneInsideAndTwoAcrossTheEndsGiveThreeFiles) {
    // 5 s to 22 s: channel 1 from 5 s to its end, channel 2 whole, channel 3 to 22 s; the
    // fourth recording and a second listing of channel 2 give nothing.
    CutRequest request = ByTime(kStartMs + 5000, kStartMs + 22000);
    // The list is now channels 1, 2, 2, 3, 4. The repeated entry gives no part but keeps its place
    // in the count, which is why channel 3's file ends in _3 and not _2.
    request.entries.insert(request.entries.begin() + 2, entries_[1]);
    BackupPlan plan = MakeCutPlan(request);
    ASSERT_EQ(plan.parts.size(), 3u);
    EXPECT_FALSE(plan.parts[0].whole);
    EXPECT_TRUE(plan.parts[1].whole);
    EXPECT_FALSE(plan.parts[2].whole);
    // In milliseconds: channel 1 from 5000 to its last frame at 7960, channel 2 from end to end,
    // and channel 3 from its start at 20 s to 22 s.
    EXPECT_EQ(plan.total, 2960 + 7960 + 2000);
    BackupReport report;
    ASSERT_EQ(Run(plan, report), shell::JobOutcome::Done);
    EXPECT_EQ(report.written, 3);
    // The stamps are the range clamped to each recording, so the first says 08:30:05 although its
    // file really begins at the key frame one second earlier.
    EXPECT_EQ(FolderNames(out_.path()), (std::vector<std::string>{"B7_CH1_20160501083005_0.qbv",
                                                                  "B7_CH2_20160501083010_1.qbv",
                                                                  "B7_CH3_20160501083020_3.qbv"}));

    // The whole part is the index's byte range with its channel byte, as the back-up's copy.
    const RecordingEntry& whole = entries_[1];
    std::vector<std::uint8_t> source = ReadFileBytes(whole.path);
    std::vector<std::uint8_t> range(source.begin() + whole.result.start_offset,
                                    source.begin() + whole.result.start_offset + whole.result.size);
    // The index counts channels from one and the stored byte from zero.
    range[kContainerChannelByte] = static_cast<std::uint8_t>(whole.result.channel - 1);
    EXPECT_EQ(ReadFileBytes(plan.parts[1].target), range);
    TempFolder backup;
    ASSERT_EQ(BackupRecording(whole, backup.File("b.qbv"), BackupFormat::Recording),
              BackupResult::Done);
    EXPECT_EQ(ReadFileBytes(backup.File("b.qbv")), range);

    // The trimmed parts: from the key frame at 4 s to the end, and from the start to 22 s.
    struct Trimmed {
        std::size_t part;
        // A cut can't begin between key frames, so 5 s goes back to the one at 4 s: frames 100 to
        // 199, 100 in all. At the other end the frame at exactly 2000 ms is included, so frames 0
        // to 50 make 51.
        DWORD start, videoFrames;
    } const trimmed[] = {{0, kStart + 4, 100}, {2, kStart + 20, 51}};
    for (const Trimmed& t : trimmed) {
        const std::wstring path = Utf8ToWide(plan.parts[t.part].target.c_str());
        MediaFileHandle* h = ZR_FileOpen(path.c_str(), 0, kZrFileRead);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ZR_FileGetStartTime(h), t.start);
        EXPECT_EQ(ZR_FileGetVideoFrameCount(h), t.videoFrames);
        EXPECT_EQ(ZR_FileGetChannel(h), plan.parts[t.part].entry.channel);
        ZR_FileClose(h);
    }
}

TEST_F(CutPlanTest, AsAviTheSameFramesWithKeyFlagsOnThreeAndFive) {
    BackupPlan plan = MakeCutPlan(ByTime(kStartMs + 5000, kStartMs + 22000, true));
    BackupReport report;
    ASSERT_EQ(Run(plan, report), shell::JobOutcome::Done);
    // The same counts as in the recording format, so both formats cut at the same frames.
    const std::size_t frames[] = {100, 200, 51};
    for (std::size_t i = 0; i < 3; ++i) {
        testavi::Avi avi = testavi::ReadAvi(plan.parts[i].target);
        const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
        const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio) << i;
        EXPECT_EQ(video->packets.size(), frames[i]) << i;
        // One voice frame of 640 decoded bytes goes with each video frame, so the sound is trimmed
        // with the picture; 51 frames give 32640 bytes.
        EXPECT_EQ(audio->bytes, frames[i] * 640) << i;
        // A decoder can't start on a frame that depends on an earlier one, so the first packet of
        // every part has to be a key frame.
        EXPECT_TRUE(video->keys.front()) << i;
    }
}

TEST_F(CutPlanTest, RangesThatTouchNoRecordingGiveNoPart) {
    // From 40 s to 90 s lies in the gap between channel 3, which ends before 28 s, and channel 4,
    // which starts at 100 s. The next two ranges lie at channel 1 but are empty and reversed.
    EXPECT_TRUE(MakeCutPlan(ByTime(kStartMs + 40000, kStartMs + 90000)).parts.empty());
    EXPECT_TRUE(MakeCutPlan(ByTime(kStartMs + 5000, kStartMs + 5000)).parts.empty());
    EXPECT_TRUE(MakeCutPlan(ByTime(kStartMs + 9000, kStartMs + 5000)).parts.empty());
    // By file: the one recording, its range clamped to it; past its end nothing.
    CutRequest byFile = ByTime(kStartMs - 3000, kStartMs + 3000);
    // A cut by file has a single recording, and its range is clamped instead of refused: 3 s
    // before the start becomes the start.
    byFile.byTime = false;
    byFile.entries = {entries_[0]};
    std::vector<CutPart> parts = MakeCutParts(byFile);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fromMs, kStartMs);
    EXPECT_EQ(parts[0].toMs, kStartMs + 3000);
    // 8.5 s is past the last frame at 7.96 s, so nothing is left after clamping.
    byFile.fromMs = kStartMs + 8500;
    byFile.toMs = kStartMs + 9000;
    EXPECT_TRUE(MakeCutParts(byFile).empty());
}

// One failing part among good ones: counted, no file and no temporary of it, the others
// written; a cancel keeps the parts before it.
TEST_F(CutPlanTest, FailuresAreCountedAndLeaveNoPartialFile) {
    struct Case {
        const char* what;
        // Works on the finished plan, so the parts are already chosen when the source or the
        // target goes bad. Part 1 is the one taken whole, between two trimmed ones.
        std::function<void(BackupPlan&)> damage;
        int failed;
    } const cases[] = {
        {"source deleted", [](BackupPlan& p) { std::remove(p.parts[1].entry.path.c_str()); }, 1},
        {"index range past the file's end",
         [](BackupPlan& p) { p.parts[1].entry.result.size += 1 << 20; }, 1},
        {"folder not writable",
         [](BackupPlan& p) {
             // /proc/version is a file, so no path below it can be made, not even by root, whom
             // plain folder permissions would not stop.
             for (CutPart& part : p.parts) part.target = "/proc/version/" + part.target;
         },
         3},
    };
    for (bool avi : {false, true}) {
        for (const Case& c : cases) {
            // Writes the disk again, because the first case deletes one of its files.
            SetUp();
            TempFolder out;
            CutRequest request = ByTime(kStartMs + 5000, kStartMs + 22000, avi);
            request.folder = out.path();
            BackupPlan plan = MakeCutPlan(request);
            ASSERT_EQ(plan.parts.size(), 3u);
            c.damage(plan);
            BackupReport report;
            EXPECT_EQ(Run(plan, report), shell::JobOutcome::Aborted) << c.what;
            EXPECT_EQ(report.failed, c.failed) << c.what;
            EXPECT_EQ(report.written, 3 - c.failed) << c.what;
            const std::vector<std::string> names = FolderNames(out.path());
            // One file for each part that was written and none for a failed one; the loop below
            // then makes sure that no name among them is a temporary's.
            EXPECT_EQ(names.size(), std::size_t(3 - c.failed)) << c.what;
            for (const std::string& name : names)
                EXPECT_EQ(name.find(".part"), std::string::npos) << c.what;
        }
    }

    // A file-size limit inside the second part, in a child process.
    for (bool avi : {false, true}) {
        TempFolder out;
        CutRequest request = ByTime(kStartMs + 5000, kStartMs + 22000, avi);
        request.folder = out.path();
        BackupPlan plan = MakeCutPlan(request);
        // The outputs are not measured first, so the child asks only for at least one failure, and
        // the parent only that nothing left behind is a temporary or larger than the limit.
        const rlim_t limit = 64 * 1024;
        pid_t child = fork();
        // The child leaves through _exit, so it runs no destructors on folders the parent goes on
        // to read.
        if (child == 0) {
            rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(99);
            BackupReport report;
            shell::JobOutcome outcome = Run(plan, report);
            _exit(outcome == shell::JobOutcome::Aborted && report.failed >= 1 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the limit ended the program";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (const std::string& name : FolderNames(out.path())) {
            EXPECT_EQ(name.find(".part"), std::string::npos);
            EXPECT_LE(std::filesystem::file_size(out.File(name)), limit);
        }
    }

    // Cancelled in the second part, by Escape or by a confirmed close: the first stays
    // whole, nothing else is there.
    // The watcher holds the job (its pause, as the close question does) once the bar has
    // passed the first part, then cancels. A try whose job had gone on into the third part's
    // frames by then (its watcher kept off the processor on a busy machine) is made again.
    for (bool byClose : {false, true}) {
        for (bool avi : {false, true}) {
            bool heldInSecond = false;
            for (int attempt = 0; attempt < 20 && !heldInSecond; ++attempt) {
                TempFolder out;
                CutRequest request = ByTime(kStartMs + 5000, kStartMs + 22000, avi);
                request.folder = out.path();
                BackupPlan plan = MakeCutPlan(request);
                ASSERT_EQ(plan.parts.size(), 3u);
                // A part's share of the bar is its length in milliseconds. The first ends at 2960
                // and the second at 2960 + 7960 = 10920, so a bar between the two means the second
                // part is being written.
                auto partMs = [&plan](int i) {
                    return std::int64_t(plan.parts[i].toMs - plan.parts[i].fromMs);
                };
                const std::int64_t firstEnds = partMs(0), secondEnds = firstEnds + partMs(1);
                auto job = shell::StartJob(plan.total);
                BackupReport report;
                std::int64_t heldAt = 0;
                // Also stops waiting when the job has ended, or a job that failed before reaching
                // the second part would leave this thread turning for ever.
                std::thread watcher([&job, &heldAt, byClose, firstEnds] {
                    while (job->Progress() <= firstEnds && !job->HasEnded())
                        std::this_thread::yield();
                    // Paused before the bar is read, so that the worker does not run on while the
                    // cancel is being given.
                    job->SetPaused(true);
                    heldAt = job->Progress();
                    if (byClose)
                        job->CancelFromClose();
                    else
                        job->CancelFromEscape();
                });
                const shell::JobOutcome outcome = RunBackupPlan(*job, plan, report);
                // The outcome is set on the job before the join, because the watcher may still be
                // waiting for the job to have ended. heldAt is read only after the join, so it
                // needs no lock.
                job->Finish(outcome);
                watcher.join();
                if (heldAt > secondEnds) continue;
                heldInSecond = true;
                EXPECT_EQ(outcome, shell::JobOutcome::Cancelled) << byClose;
                // The parts finished before the cancel stay, the one in progress is gone.
                const std::vector<std::string> names = FolderNames(out.path());
                // One or two files may be there, since the second part can be finished just as the
                // job is held, but never the third.
                ASSERT_FALSE(names.empty());
                EXPECT_LT(names.size(), 3u);
                // The sorted names run in the order of the parts, as they differ first at the
                // channel digit, so the files left must be the first ones of the plan without a
                // gap.
                for (std::size_t i = 0; i < names.size(); ++i)
                    EXPECT_EQ(out.File(names[i]), plan.parts[i].target);
                EXPECT_EQ(report.written, int(names.size()));
            }
            // Fails if none of the 20 tries caught the job in time, so the checks above can't be
            // passed over unnoticed.
            EXPECT_TRUE(heldInSecond) << "the job never held in its second part";
        }
    }
}

}  // namespace
