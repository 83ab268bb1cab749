/*
 * Checks the back-up writer from the outside: real recordings are written to a temporary disk,
 * found again through the search, and then copied or exported into an output folder whose bytes
 * and names are compared. The name tests need no disk and work on hand-made entries. The fixture
 * tests call BackupRecording for one output, or run a folder plan through RunBackupPlan to see how
 * one bad recording affects its neighbours. Nearly every failure case ends by listing the output
 * folder, since a leftover temporary would show up there. Tests that lower a process limit or die
 * mid-file do so in a forked child.
 */
#include "browse/backup/backup_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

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

// Fills just the index fields that output names are built from; the path stays unset, so such an
// entry can be named but not read. At most 11 bytes of the bus text are copied, which is why the
// 14 letters ABCDEFGHIJKLMN come back as ABCDEFGHIJK.
RecordingEntry EntryWith(const char* bus, BYTE channel, DWORD start) {
    RecordingEntry e;
    std::memcpy(e.result.bus_number, bus, std::min<std::size_t>(std::strlen(bus), 11));
    e.result.channel = channel;
    e.result.start = start;
    return e;
}

// A name is the bus text, "_CH", the channel in two digits and the local start time run together;
// an empty bus drops its underscore too. Separators, the colon and control bytes each become one
// underscore, and so does a leading dot, so ".." gives "_." and can't climb out of the folder.
TEST(BackupNames, NamesComeFromBusChannelAndStampAndStayInTheFolder) {
    struct Case {
        const char* bus;
        BYTE channel;
        const char* name;
    };
    const Case cases[] = {
        {"B12", 3, "B12_CH0320160501083000"},
        {"", 12, "CH01220160501083000"},
        {"a/b", 1, "a_b_CH0120160501083000"},
        {"..", 1, "_._CH0120160501083000"},
        {"x\x01y\\z:", 1, "x_y_z__CH0120160501083000"},
        {"ABCDEFGHIJKLMN", 2, "ABCDEFGHIJK_CH0220160501083000"},  // read within its field
    };
    for (const Case& c : cases) {
        RecordingEntry e = EntryWith(c.bus, c.channel, kStart);
        EXPECT_EQ(BackupOutputName(e), c.name) << c.bus;
        std::vector<std::string> targets = BackupTargets("/b", {e}, BackupFormat::Avi);
        EXPECT_EQ(targets[0], std::string("/b/") + c.name + ".avi");
    }
    // The literal is split because B is a hex digit and would otherwise be taken into the \xc1
    // escape. The two code page 936 bytes are one character and come out as the three UTF-8 bytes
    // below, while the plain B passes through.
    RecordingEntry gbk = EntryWith(
        "\xd4\xc1"
        "B",
        1, kStart);  // code page 936
    EXPECT_EQ(BackupOutputName(gbk),
              "\xe7\xb2\xa4"
              "B_CH0120160501083000");

    // Equal names within one plan are told apart by a counter before the suffix: the first keeps
    // the bare name, the next two get _1 and _2. Without it the later outputs would replace the
    // earlier ones.
    RecordingEntry same = EntryWith("B1", 1, kStart);
    EXPECT_EQ(
        BackupTargets("/b", {same, same, same}, BackupFormat::Recording),
        (std::vector<std::string>{"/b/B1_CH0120160501083000.qbv", "/b/B1_CH0120160501083000_1.qbv",
                                  "/b/B1_CH0120160501083000_2.qbv"}));
}

TEST(BackupNames, OneDecisionFromTheSuffixInAnyCase) {
    // Only the end of the last path component counts: a folder called d.qbv does not make y.avi a
    // recording, "qbv" without its dot is no suffix, and neither is the longer "qbvx".
    const std::pair<const char*, BackupFormat> cases[] = {
        {"/x/X.QBV", BackupFormat::Recording}, {"/d.qbv/y.avi", BackupFormat::Avi},
        {"/x/a.Avi", BackupFormat::Avi},       {"/x/a.qbvx", BackupFormat::None},
        {"/x/qbv", BackupFormat::None},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(BackupFormatOfPath(path), format) << path;
}

class BackupWriterTest : public ::testing::Test {
  protected:
    // The disk must be written before it is searched, as the entries take their paths and byte
    // ranges from its index. A test may call this again to get an undamaged disk and fresh entries
    // back.
    void SetUp() override {
        fixtures::RecorderDiskSpec spec;
        auto withTypes = Recording(0, 3, kStart, "B12", 60);
        // Key frames stored as types 3 and 5, the others as 1, 2 and 4.
        withTypes.spec.videoFrameType = [](int i, bool key) -> std::uint8_t {
            // With a key frame every 10 frames, frames 0 and 50 get type 3 and frames 10, 20, 30
            // and 40 get type 5, so both key types occur within the 60 frames.
            if (key) return i % 50 == 0 ? 3 : 5;
            // Frame 3 gets type 4, frame 1 type 2 and frame 2 type 1, so each type that is not a
            // key frame is stored as well.
            return static_cast<std::uint8_t>(i % 3 == 0 ? 4 : 1 + i % 2);
        };
        withTypes.spec.keyInterval = 10;
        // The start times differ by 100 s so that the newest-first order is fixed, and each
        // recording has its own file number, so damage to one file leaves the other two readable.
        spec.recordings = {withTypes, Recording(1, 2, kStart + 100, "B12", 25, false),
                           Recording(2, 1, kStart + 200, "a/b")};
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        entries_ = SearchEntries({disk_.path()});
        ASSERT_EQ(entries_.size(), 3u);
    }
    // Newest first: [0] channel 1 "a/b", [1] channel 2 without sound, [2] channel 3 typed.
    const RecordingEntry& Typed() const { return entries_[2]; }

    // Both folders are new for each test, so a listing of out_ shows what this test's own outputs
    // left there.
    TempFolder disk_;
    TempFolder out_;
    std::vector<RecordingEntry> entries_;
};

TEST_F(BackupWriterTest, RecordingFileIsTheSourceRangeWithItsChannelByte) {
    RecordingEntry entry = Typed();
    // The stored channel byte says something else: the output takes the entry's channel.
    std::vector<std::uint8_t> source = ReadFileBytes(entry.path);
    // The channel byte is counted from the start of the recording, not of the file, hence the
    // start offset is added. The value 7 differs from the entry's channel, so a plain byte copy
    // would fail the comparison below.
    source[entry.result.start_offset + kContainerChannelByte] = 7;
    fixtures::WriteFileOrThrow(entry.path, source);

    const std::string target = out_.File("copy.qbv");
    ASSERT_EQ(BackupRecording(entry, target, BackupFormat::Recording), BackupResult::Done);
    std::vector<std::uint8_t> expected(
        source.begin() + entry.result.start_offset,
        source.begin() + entry.result.start_offset + entry.result.size);
    // This is the only byte that may differ from the source. The entry's channel counts from zero:
    // the index's channel 3 is stored as 2, which is also what the reader returns below.
    expected[kContainerChannelByte] = static_cast<std::uint8_t>(entry.channel);
    EXPECT_EQ(ReadFileBytes(target), expected);

    // Opening the copy shows that the byte range stands alone as a recording, with its 60 frames,
    // outside the recorder's larger file.
    MediaFileHandle* h = ZR_FileOpen(Utf8ToWide(target.c_str()).c_str(), 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZR_FileGetChannel(h), 2);
    EXPECT_EQ(ZR_FileGetVideoFrameCount(h), 60u);
    ZR_FileClose(h);
    EXPECT_EQ(FolderNames(out_.path()), std::vector<std::string>{"copy.qbv"});
}

TEST_F(BackupWriterTest, AviHoldsTheStoredFramesKeyFlagsOnTypes3And5AndTheDecodedSound) {
    const std::string target = out_.File("typed.avi");
    ASSERT_EQ(BackupRecording(Typed(), target, BackupFormat::Avi), BackupResult::Done);
    // The expected frames are encoded afresh from the same settings instead of being read from the
    // disk. The key interval has to match the one in SetUp, or both the frame data and the key
    // flags would differ.
    fixtures::RecordingSpec spec = Recording(0, 3, kStart, "B12", 60).spec;
    spec.keyInterval = 10;
    std::vector<fixtures::EncodedFrame> frames = fixtures::EncodeRecordingVideo(spec);
    testavi::Avi avi = testavi::ReadAvi(target);
    const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
    const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    ASSERT_EQ(video->packets.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(video->packets[i], frames[i].data) << "frame " << i;
    // The flags are read from the AVI's own index, where 00dc marks the compressed video chunks of
    // stream 0. A player seeks by these flags, so they are checked apart from the packets.
    std::vector<bool> keys = testavi::IndexKeyFlags(target, "00dc");
    ASSERT_EQ(keys.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(keys[i], frames[i].key) << "frame " << i;  // key frames are types 3 and 5
    // Each voice frame covers 40 ms, and 640 bytes over 40 ms are 320 samples of 16 bits at 8000 a
    // second. The count therefore holds only if the voice was decoded and no frame was dropped.
    EXPECT_EQ(audio->bytes, std::size_t(spec.audioFrames) * 640);

    // A recording without voice must give a file with no audio stream at all, not an empty one.
    const std::string silent = out_.File("silent.avi");
    ASSERT_EQ(BackupRecording(entries_[1], silent, BackupFormat::Avi), BackupResult::Done);
    testavi::Avi videoOnly = testavi::ReadAvi(silent);
    EXPECT_NE(videoOnly.Find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(videoOnly.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_EQ(FolderNames(out_.path()), (std::vector<std::string>{"silent.avi", "typed.avi"}));
}

TEST_F(BackupWriterTest, ACancelledOutputLeavesNothingAndAnEarlierCopyStays) {
    for (BackupFormat format : {BackupFormat::Recording, BackupFormat::Avi}) {
        const std::string target = out_.File(std::string("kept") + BackupSuffix(format));
        // An earlier copy is already at the target. It must survive byte for byte, so the writer
        // may not open or cut the target itself before the new output is complete.
        fixtures::WriteFileOrThrow(target, {1, 2, 3});
        int asked = 0;
        BackupHooks hooks;
        // During the output: the one chunk of the copy, or the second frame of the AVI.
        const int stopAt = format == BackupFormat::Recording ? 1 : 2;
        // The hook counts how often the writer asks and answers yes from the given call on, which
        // puts the cancel at a fixed point of the output without any timing.
        hooks.cancelled = [&asked, stopAt] { return ++asked >= stopAt; };
        EXPECT_EQ(BackupRecording(Typed(), target, format, hooks), BackupResult::Cancelled);
        EXPECT_EQ(ReadFileBytes(target), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    EXPECT_EQ(FolderNames(out_.path()), (std::vector<std::string>{"kept.avi", "kept.qbv"}));
}

// The recording file pulled from under the reader: cut short while it is copied, or gone
// before its turn. The reason is what the system said at the failing call: none for a file
// that simply ends, "No such file or directory" for one that has gone; never an error some
// later call left behind. Nothing is left in the output folder.
TEST_F(BackupWriterTest, APulledRecordingFileFailsWithTheReasonOfTheFailingRead) {
    // The two results tell the moment of failure: SourceFailed when the recording could not be
    // opened at all, ReadFailed when it ended after the output had begun.
    struct Case {
        const char* what;
        BackupFormat format;
        int cutAt;  // the cancel test's call at which the file is cut; 0: removed before
        BackupResult result;
        int systemError;
    };
    const Case cases[] = {
        {"copy, cut before its chunk", BackupFormat::Recording, 1, BackupResult::ReadFailed, 0},
        {"AVI, cut at its fifth frame", BackupFormat::Avi, 5, BackupResult::ReadFailed, 0},
        {"copy of a removed file", BackupFormat::Recording, 0, BackupResult::SourceFailed, ENOENT},
        {"AVI of a removed file", BackupFormat::Avi, 0, BackupResult::SourceFailed, ENOENT},
    };
    // A reference into entries_, which stays valid because this test never searches again; only
    // the file behind the path changes.
    const RecordingEntry& entry = Typed();
    const std::vector<std::uint8_t> whole = ReadFileBytes(entry.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before cut or removed the file, so its full contents are put back before the
        // next one.
        fixtures::WriteFileOrThrow(entry.path, whole);
        // Half way into this recording's own range, so its beginning can still be read and the
        // shortage shows only during the output.
        const std::uint64_t cutTo = entry.result.start_offset + entry.result.size / 2;
        int asked = 0;
        BackupHooks hooks;
        // The cancel test serves as a clock here: at the chosen call it cuts the file, but it
        // always answers no, so the result is a read failure and not a cancel. With cutAt 0 the
        // count never matches and nothing is cut.
        hooks.cancelled = [&] {
            if (++asked == c.cutAt) std::filesystem::resize_file(entry.path, cutTo);
            return false;
        };
        // Starts at -1, a value no case expects, so a writer that never reports a reason fails the
        // check even where the expected reason is 0.
        int systemError = -1;
        hooks.systemError = &systemError;
        if (c.cutAt == 0) std::filesystem::remove(entry.path);
        const std::string target = out_.File(std::string("pulled") + BackupSuffix(c.format));
        EXPECT_EQ(BackupRecording(entry, target, c.format, hooks), c.result);
        EXPECT_EQ(systemError, c.systemError) << std::strerror(systemError);
        EXPECT_TRUE(FolderNames(out_.path()).empty());
    }
    fixtures::WriteFileOrThrow(entry.path, whole);
}

// One failing recording among good ones: counted, its target absent or as it was, no
// temporary file, the others written.
TEST_F(BackupWriterTest, AnAviOfBytesThatAreNoRecordingIsASourceFailure) {
    RecordingEntry entry = Typed();
    std::vector<std::uint8_t> bytes = ReadFileBytes(entry.path);
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(entry.result.start_offset);
    // Only the contents are wiped; the file keeps its length and the index range still fits. The
    // failure must then come from finding no recording in those bytes, not from a short read.
    std::fill(from, from + static_cast<std::ptrdiff_t>(entry.result.size), 0);
    fixtures::WriteFileOrThrow(entry.path, bytes);
    EXPECT_EQ(BackupRecording(entry, out_.File("zeroed.avi"), BackupFormat::Avi),
              BackupResult::SourceFailed);
    EXPECT_TRUE(FolderNames(out_.path()).empty());
}

TEST_F(BackupWriterTest, AFailedRecordingIsCountedAndTheOthersGoOn) {
    TempFolder fifos;
    struct Case {
        const char* what;
        // Gets the plan's own entry after the plan is made, so the damage falls between the
        // planning and the writing, where a real disk could change too.
        std::function<void(RecordingEntry& bad, const std::string& target)> damage;
        bool earlierCopy;
    };
    const Case cases[] = {
        {"recording file deleted after the search",
         [](RecordingEntry& bad, const std::string&) { std::remove(bad.path.c_str()); }, true},
        {"index range past the end of the file",
         [](RecordingEntry& bad, const std::string&) { bad.result.size += 1; }, true},
        {"a folder where the target file should be",
         [](RecordingEntry&, const std::string& target) {
             // A finished output can't take the place of a folder, so this case fails at the
             // target while its source is intact.
             std::filesystem::create_directories(target);
         },
         false},
        {"the target is its own source",
         [](RecordingEntry& bad, const std::string&) { bad.result.start_offset = 0; }, false},
        // Opening a fifo for reading would wait for a writer that never comes.
        {"a fifo in the recording file's place",
         [&fifos](RecordingEntry& bad, const std::string&) {
             bad.path = fifos.File("zeb-fifo");
             ASSERT_EQ(::mkfifo(bad.path.c_str(), 0600), 0);
         },
         true},
        {"a link to a fifo in the recording file's place",
         [&fifos](RecordingEntry& bad, const std::string&) {
             // The path handed to the writer is a link, so a check of the link itself would not
             // see the fifo; what it points to has to be examined.
             const std::string fifo = fifos.File("target-fifo");
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             bad.path = fifos.File("zeb-link");
             std::filesystem::create_symlink(fifo, bad.path);
         },
         true},
    };
    for (BackupFormat format : {BackupFormat::Recording, BackupFormat::Avi}) {
        for (const Case& c : cases) {
            // The round before may have deleted a recording file, so the disk and the entries are
            // made anew. The fifo folder is emptied for the same reason: mkfifo fails on a name
            // that exists.
            SetUp();
            std::filesystem::remove_all(fifos.path());
            std::filesystem::create_directories(fifos.path());
            TempFolder out;
            BackupPlan plan = MakeFolderPlan(entries_, out.path(), format);
            // The bad recording is the middle one of three, so the test sees both that the output
            // before it stays and that the one after it is still made.
            const std::string badTarget = plan.targets[1];
            // This case is picked by its text, so the label here and the one in the table have to
            // change together. The target becomes the recording file itself, while badTarget keeps
            // the planned name, at which nothing may appear.
            if (std::string(c.what) == "the target is its own source")
                plan.targets[1] = plan.entries[1].path;
            if (c.earlierCopy) fixtures::WriteFileOrThrow(badTarget, {9, 9});
            c.damage(plan.entries[1], badTarget);
            auto job = shell::StartJob(plan.total);
            BackupReport report;
            // One failure makes the whole job Aborted even though two outputs were written; the
            // report holds the counts. The bar still reaches 3, because the failed recording is
            // counted as dealt with.
            EXPECT_EQ(RunBackupPlan(*job, plan, report), shell::JobOutcome::Aborted) << c.what;
            EXPECT_EQ(report.failed.load(), 1) << c.what;
            EXPECT_EQ(report.written.load(), 2) << c.what;
            EXPECT_EQ(job->Progress(), 3) << c.what;
            std::set<std::string> names;
            for (const std::string& n : FolderNames(out.path())) names.insert(n);
            std::set<std::string> expected;
            // The good outputs are entries 0 and 2. The bad target's name is expected only where
            // something stood there before the job, so a temporary or a partial file shows up as
            // an extra name.
            for (int i : {0, 2}) expected.insert(std::filesystem::path(plan.targets[i]).filename());
            if (c.earlierCopy || std::filesystem::is_directory(badTarget))
                expected.insert(std::filesystem::path(badTarget).filename());
            EXPECT_EQ(names, expected) << c.what;
            if (c.earlierCopy) {
                EXPECT_EQ(ReadFileBytes(badTarget), (std::vector<std::uint8_t>{9, 9})) << c.what;
            }
            entries_ = SearchEntries({disk_.path()});
        }
    }
}

// A file-size limit that stops the write part way: the write fails, the program goes on.
TEST_F(BackupWriterTest, AFileSizeLimitMidFileFailsThatRecordingOnly) {
    for (BackupFormat format : {BackupFormat::Recording, BackupFormat::Avi}) {
        TempFolder out;
        fixtures::WriteFileOrThrow(out.File("B12_CH0320160501083000") + BackupSuffix(format), {5});
        // The typed recording is the largest; the limit lies inside it.
        std::vector<RecordingEntry> entries = {entries_[1], entries_[2]};
        BackupPlan plan = MakeFolderPlan(entries, out.path(), format);
        // The limit lies inside the typed recording's output and above the other one's.
        TempFolder scratch;
        // Measures by writing the real output once into a scratch folder, so the limit follows the
        // encoder and the format instead of a fixed size.
        auto outputSize = [&](const RecordingEntry& e) {
            const std::string path = scratch.File(std::string("s") + BackupSuffix(format));
            EXPECT_EQ(BackupRecording(e, path, format), BackupResult::Done);
            return std::filesystem::file_size(path);
        };
        const rlim_t limit = outputSize(entries_[2]) * 3 / 4;
        // Makes sure the smaller output fits with 4096 bytes to spare; otherwise both recordings
        // could fail and the counts would say nothing.
        ASSERT_GT(limit, outputSize(entries_[1]) + 4096);
        // The limit holds for the whole process and, once the hard value is lowered, an ordinary
        // process can't raise it again, so it is set in a child.
        pid_t child = fork();
        if (child == 0) {
            rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(99);
            auto job = shell::StartJob(plan.total);
            BackupReport report;
            shell::JobOutcome outcome = RunBackupPlan(*job, plan, report);
            // Leaves with _exit so that the child runs no destructors or exit handlers; the parent
            // still needs the folders both of them know. Code 99 means the limit could not be set,
            // 1 that the job ended differently.
            _exit(outcome == shell::JobOutcome::Aborted && report.failed == 1 && report.written == 1
                      ? 0
                      : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A write past the limit raises SIGXFSZ, whose default action kills the process. A normal
        // exit shows that the signal did not end the job.
        ASSERT_TRUE(WIFEXITED(status)) << "the limit ended the program";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(FolderNames(out.path()),
                  (std::vector<std::string>{
                      std::string("B12_CH0220160501083140") + BackupSuffix(format),
                      std::string("B12_CH0320160501083000") + BackupSuffix(format)}));
        // The failed recording's earlier copy still holds its one byte, so the name in the listing
        // above is the old file and not a part of the new one.
        EXPECT_EQ(ReadFileBytes(plan.targets[1]), std::vector<std::uint8_t>{5});
    }
}

// A job killed mid-file leaves its hidden temporary; the next job into that folder removes
// it, and every temporary no writer holds (the name's process id, here this live test's own,
// says nothing), while one still held and every other file stay.
TEST_F(BackupWriterTest, AJobRemovesTheTemporariesNoWriterHolds) {
    TempFolder out;
    BackupPlan plan = MakeFolderPlan({entries_[0]}, out.path(), BackupFormat::Recording);
    pid_t child = fork();
    if (child == 0) {
        auto* output = new OutputFile(plan.targets[0]);  // never destroyed: the process dies
        FilePtr partial(output->Create(nullptr) ? std::fopen(output->TemporaryName().c_str(), "wb")
                                                : nullptr);
        _exit(partial && std::fputs("partial", partial.get()) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> left = FolderNames(out.path());
    ASSERT_EQ(left.size(), 1u);
    const std::string targetName = std::filesystem::path(plan.targets[0]).filename().string();
    // Tests for a prefix: a temporary is named after its target, with a dot before it and a dot
    // and more text after it.
    EXPECT_EQ(left[0].rfind("." + targetName + ".", 0), 0u) << left[0];
    OutputFile live(out.File("other.qbv"));  // this process writes it now
    ASSERT_TRUE(live.Create(nullptr));
    // Has the full shape of a temporary and carries the id of a running process, but no writer
    // holds it, so the job must remove it.
    const std::string ownPid = ".x.qbv." + std::to_string(getpid()) + ".0.part";
    fixtures::WriteFileOrThrow(out.File(ownPid), {1});
    // These two end in .part but are not of that shape: the first has no target and numbers, the
    // second has x1 where the process id belongs. Both must stay.
    fixtures::WriteFileOrThrow(out.File(".notes.part"), {2});
    fixtures::WriteFileOrThrow(out.File(".a.qbv.x1.0.part"), {3});

    auto job = shell::StartJob(plan.total);
    BackupReport report;
    EXPECT_EQ(RunBackupPlan(*job, plan, report), shell::JobOutcome::Done);
    // Missing from this list, and so required to be gone, are the dead child's temporary and the
    // one with this process's id. It is sorted because the live temporary's place depends on its
    // name.
    std::vector<std::string> want = {
        ".a.qbv.x1.0.part", ".notes.part",
        std::filesystem::path(live.TemporaryName()).filename().string(), targetName};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FolderNames(out.path()), want);
}

TEST(BackupSpace, TheTargetFolderItselfIsAsked) {
    TempFolder dir;
    EXPECT_FALSE(IsDiskSpaceShort(dir.path(), 0));
    // Two to the power 62 has only zeros in its low 32 bits, so a size cut to 32 bits would look
    // like 0 and seem to fit.
    EXPECT_TRUE(IsDiskSpaceShort(dir.path(), std::uint64_t{1} << 62));  // 64-bit sizes
    // A folder that can't be asked counts as not short. Its parent exists and would have answered
    // true for this size, so the question was not passed up to it.
    EXPECT_FALSE(IsDiskSpaceShort(dir.File("missing/folder"), std::uint64_t{1} << 62));
}

}  // namespace
