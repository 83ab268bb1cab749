/*
 * Exports generated recordings to AVI and reads the results back with a test reader, so that
 * pictures, key flags, sound and progress can be compared with what was put into the source.
 * Further tests drive the export through its options: time range, cancelling, room test and system
 * error. Failures are provoked for real, by a file size limit in a child process, by shortening
 * the source during the export and by damaging its bytes. Besides the result code, the tests look
 * at what is left at the target path.
 */
#include "media/export/avi_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "media/export/recording_cut.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recording_past_limit.h"
#include "tests/media/export/export_fixture.h"

namespace {

using namespace exporttest;

AviExportResult Export(const std::string& source, const std::string& target,
                       const AviExportOptions& options = {}) {
    return ExportRecordingToAvi(Wide(source), Wide(target), options);
}

// Gives 0 both for a file that does not open as an AVI and for one without a video stream, so a
// caller that expects a higher count also proves that the file opens.
size_t CountPackets(const std::string& avi) {
    testavi::Avi read = testavi::ReadAvi(avi);
    const testavi::Stream* video = read.Find(AVMEDIA_TYPE_VIDEO);
    return read.opened && video ? video->packets.size() : 0;
}

// Key frames stored alternately as types 3 and 5, the other frames as types 1, 2, 4 and 6;
// the very first frame as a plain picture so that it is not where a seek would start.
std::uint8_t MixedFrameType(int index, bool key) {
    if (index == 0) return 1;
    static const std::uint8_t kOthers[] = {1, 2, 4, 6};
    // With a key frame every 25 frames, frame 25 gets type 5, frame 50 type 3 and frame 75 type 5.
    // Frame 0 has already left as type 1, which makes frame 25 the first one that counts as a key
    // frame.
    if (key) return (index / 25) % 2 ? 5 : 3;
    return kOthers[index % 4];
}

TEST(AviExport, EveryStoredFrameWithKeyFlagsOnlyForTypesThreeAndFive) {
    RecordingSpec spec;
    spec.videoFrames = 100;
    spec.videoFrameType = MixedFrameType;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 100);
    // The second container of a recorder's file, at its base.
    std::vector<fixtures::ContainerAt> containers(2);
    // The container at offset 0 holds only ten pictures, so an export that ignored options.base
    // would show at once in the counts.
    containers[0].spec.videoFrames = 10;
    containers[1].base = 1 << 20;
    containers[1].spec = spec;
    std::vector<WrittenRecording> written;
    std::string source = fixtures::TestFilePath("export_types.qbv");
    ASSERT_TRUE(fixtures::WriteMultiRecordingFile(source, containers, &written));

    // Frames are 40 ms apart, so frame 25 has stamp 1000. Starting there drops the first 25
    // pictures and the sound before that stamp, which leaves 75 of the 100 sound frames.
    struct Case {
        const char* what;
        std::uint64_t from;
        size_t firstVideo;   // index of the first frame written
        size_t audioFrames;  // written
    } const cases[] = {
        {"from the first stored frame", kAviFromFirstFrame, 0, 100},
        {"from the first key frame", 0, 25, 75},  // audio from its stamp 1000
    };
    for (const Case& c : cases) {
        std::string target =
            fixtures::TestFilePath("export_types" + std::to_string(c.from) + ".avi");
        AviExportOptions options;
        options.base = containers[1].base;
        options.fromMs = c.from;
        AviExportProgress last;
        // Each call overwrites the last report, so after the export this holds the final totals.
        options.progress = [&](const AviExportProgress& p) { last = p; };
        ASSERT_EQ(Export(source, target, options), AviExportResult::Done) << c.what;

        testavi::Avi avi = testavi::ReadAvi(target);
        const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
        const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio) << c.what;
        auto frames = written[1].VideoFrames();
        ASSERT_EQ(video->packets.size(), frames.size() - c.firstVideo) << c.what;
        // The flags are taken from the AVI's own index, which is what a player seeks by; 00dc is
        // the tag of compressed pictures in stream 0.
        const std::vector<bool> keys = testavi::IndexKeyFlags(target, "00dc");
        ASSERT_EQ(keys.size(), video->packets.size());
        for (size_t i = 0; i < video->packets.size(); ++i) {
            const WrittenFrame& f = frames[c.firstVideo + i];
            EXPECT_EQ(video->packets[i], f.data) << c.what << " " << i;
            EXPECT_EQ(keys[i], f.frameType == 3 || f.frameType == 5)
                << c.what << " frame " << c.firstVideo + i << " type " << +f.frameType;
        }
        EXPECT_EQ(audio->codec, AV_CODEC_ID_PCM_S16LE);
        // A stored sound frame decodes to 640 bytes, which is 320 samples of 16 bits or 40 ms at
        // 8000 Hz. The second case therefore expects 75 * 640 = 48000 bytes.
        EXPECT_EQ(audio->bytes, c.audioFrames * 640) << c.what;
        EXPECT_EQ(last.videoFrames, video->packets.size()) << c.what;
        EXPECT_EQ(last.audioFrames, c.audioFrames) << c.what;
        // The total counts the 100 pictures and 100 sound frames of the whole recording, even when
        // the export starts at frame 25.
        EXPECT_EQ(last.frameTotal, 200u);
        // The last of 100 pictures is frame 99, at 99 * 40 = 3960 ms.
        EXPECT_EQ(last.stampMs, 3960u) << "to the recording's last frame";
        EXPECT_EQ(last.durationMs, 3960u);
    }
}

TEST(AviExport, RangeFromTheKeyFrameAtOrBeforeItsBeginToTheLastFrameAtOrBeforeItsEnd) {
    RecordingSpec spec = CutRangeSpec();
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 200);
    WrittenRecording written;
    std::string source = MakeRecording("export_range.qbv", spec, &written);
    for (const fixtures::CutRangeCase& c : fixtures::CutRangeCases(spec.startTime)) {
        std::string target = fixtures::TestFilePath("export_range.avi");
        // The cases share one target path, so a file left by the case before would be mistaken for
        // output of an empty range.
        fs::remove(target);
        AviExportOptions options;
        options.fromMs = c.fromMs;
        options.toMs = c.toMs;
        // A range without pictures must leave no file at all, not an AVI with nothing in it.
        if (c.videoFrames == 0) {
            EXPECT_EQ(Export(source, target, options), AviExportResult::NothingInRange) << c.what;
            EXPECT_FALSE(fs::exists(target)) << c.what;
            continue;
        }
        ASSERT_EQ(Export(source, target, options), AviExportResult::Done) << c.what;
        testavi::Avi avi = testavi::ReadAvi(target);
        ASSERT_TRUE(avi.opened) << c.what;
        const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
        const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio) << c.what;
        ASSERT_EQ(video->packets.size(), c.videoFrames) << c.what;
        for (size_t i = 0; i < c.videoFrames; ++i)
            EXPECT_EQ(video->packets[i], written.VideoFrames()[c.firstVideo + i].data) << c.what;
        // A decoder can only start at a key frame, which is why the range reaches back to the one
        // at or before its begin.
        EXPECT_TRUE(video->keys.front()) << c.what;
        EXPECT_EQ(audio->bytes, c.audioFrames * 640) << c.what;
    }
}

TEST(AviExport, SoundDeclaredAsTheSamplesWritten) {
    struct Case {
        RecordingAudio kind;
        AVCodecID codec;
    } const cases[] = {
        {RecordingAudio::G726, AV_CODEC_ID_PCM_S16LE},  // voice frames decode to 16 bits
        {RecordingAudio::Graw8, AV_CODEC_ID_PCM_U8},    // raw frames keep their width
    };
    for (const Case& c : cases) {
        RecordingSpec spec;
        spec.videoFrames = 25;
        fixtures::SetRecordingAudio(&spec, c.kind, 25);
        std::string source = MakeRecording("export_sound.qbv", spec);
        std::string target = fixtures::TestFilePath("export_sound.avi");
        ASSERT_EQ(Export(source, target), AviExportResult::Done);
        testavi::Avi avi = testavi::ReadAvi(target);
        const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, c.codec);
        EXPECT_EQ(audio->sampleRate, 8000);
    }

    // A raw width PCM has no name for: the pictures alone, not a failed export.
    RecordingSpec spec;
    spec.videoFrames = 25;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::Graw8, 25);
    // Set after SetRecordingAudio so that the width of 12 stands whatever the helper filled in.
    spec.audioBits = 12;
    std::string source = MakeRecording("export_sound12.qbv", spec);
    std::string target = fixtures::TestFilePath("export_sound12.avi");
    ASSERT_EQ(Export(source, target), AviExportResult::Done);
    testavi::Avi avi = testavi::ReadAvi(target);
    // The one stream left is the video with all its pictures: the sound is dropped and the result
    // is still Done.
    ASSERT_EQ(avi.streams.size(), 1u);
    EXPECT_EQ(avi.streams[0].packets.size(), 25u);
}

TEST(AviExport, CancelBetweenFramesClosesAPlayableAvi) {
    RecordingSpec spec;
    spec.videoFrames = 100;
    std::string source = MakeRecording("export_cancel.qbv", spec);
    std::string target = fixtures::TestFilePath("export_cancel.avi");
    AviExportOptions options;
    int written = 0;
    options.progress = [&](const AviExportProgress&) { ++written; };
    // Progress is reported once per picture here, so this turns true right after the tenth. The
    // test for equality also needs the export to ask between every two pictures: if it skipped the
    // moment at 10, it would run to the end.
    options.cancelled = [&] { return written == 10; };
    EXPECT_EQ(Export(source, target, options), AviExportResult::Cancelled);
    EXPECT_EQ(CountPackets(target), 10u);

    // Cancelled from the very first question, the export writes no picture but must still close
    // the file properly.
    options.cancelled = [] { return true; };
    EXPECT_EQ(Export(source, target, options), AviExportResult::Cancelled);
    EXPECT_TRUE(testavi::ReadAvi(target).opened) << "headers only, still an AVI";
}

TEST(AviExport, RoomTestAsksForTheDecodedSoundBeforeCreatingTheTarget) {
    RecordingSpec spec;
    spec.videoFrames = 100;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 100);
    std::string source = MakeRecording("export_room.qbv", spec);
    std::string target = fixtures::TestFilePath("export_room.avi");
    const std::uint64_t stored = fs::file_size(source);

    std::uint64_t asked = 0;
    AviExportOptions options;
    // Keeps the size the export asks for and lets it go on, so the estimate can be held against
    // the size of the finished file.
    options.hasRoom = [&](std::uint64_t bytes) {
        asked = bytes;
        return true;
    };
    ASSERT_EQ(Export(source, target, options), AviExportResult::Done);
    EXPECT_GE(asked, fs::file_size(target));
    // The decoded sound adds 100 * 640 = 64000 bytes. G.726 is stored compressed, so the size of
    // the source alone would be too low an estimate.
    EXPECT_GE(asked, stored + 100 * 640) << "the stored bytes and the decoded sound";

    // The index's size of the recording, when given, is what counts.
    options.recordingBytes = 10 * stored;
    ASSERT_EQ(Export(source, target, options), AviExportResult::Done);
    EXPECT_GE(asked, 10 * stored);

    // The target of the runs before has to go first: only then does its absence show that the
    // refusal came before anything was created.
    fs::remove(target);
    options.hasRoom = [](std::uint64_t) { return false; };
    EXPECT_EQ(Export(source, target, options), AviExportResult::NoRoom);
    EXPECT_FALSE(fs::exists(target));
}

// Runs the export in a child whose files may not grow past `limit` bytes.
AviExportResult ExportUnderFileSizeLimit(const std::string& source, const std::string& target,
                                         rlim_t limit) {
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // cannot be raised again without privileges.
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
        rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        // The result travels as the exit status, which keeps eight bits, so the enum's values have
        // to stay within 0 to 255. _exit leaves without running the exit handlers and flushing the
        // output buffers that fork copied from the test process.
        _exit(static_cast<int>(Export(source, target)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return AviExportResult::Done;  // shows as a failed expectation
    return static_cast<AviExportResult>(WEXITSTATUS(status));
}

TEST(AviExport, FailuresAreReportedAsFailures) {
    RecordingSpec spec;
    spec.videoFrames = 100;
    std::string source = MakeRecording("export_fail.qbv", spec);
    const std::string avi = fixtures::TestFilePath("export_fail.avi");

    struct Case {
        const char* what;
        std::string source, target;
        AviExportResult expected;
    } const cases[] = {
        {"missing recording", source + ".missing", avi, AviExportResult::SourceFailed},
        {"target is the source", source, source, AviExportResult::SameFile},
        {"target in a missing folder", source, avi + ".d/x.avi", AviExportResult::TargetFailed},
        {"full device", source, "/dev/full", AviExportResult::WriteFailed},
    };
    // Compared again after the failing cases: when target and source are one file, this has to be
    // noticed before the target is opened for writing, or the recording would be truncated.
    const auto original = fixtures::ReadFileBytes(source);
    for (const Case& c : cases) EXPECT_EQ(Export(c.source, c.target), c.expected) << c.what;
    EXPECT_EQ(fixtures::ReadFileBytes(source), original);

    // The comma operator runs the export first and then measures its file, so whole is the size of
    // a complete AVI.
    const std::uint64_t whole = (Export(source, avi), fs::file_size(avi));
    // The three limits make the writing fail near the start, halfway and within the last 16 bytes.
    // The last one shows that an error while the file is being finished is reported as well.
    for (rlim_t limit : {rlim_t{4096}, rlim_t(whole / 2), rlim_t(whole - 16)})
        EXPECT_EQ(ExportUnderFileSizeLimit(source, avi, limit), AviExportResult::WriteFailed)
            << "limit " << limit << " of " << whole;
    // A limit of exactly the final size must be enough, so the export may not grow the file beyond
    // it even for a moment.
    EXPECT_EQ(ExportUnderFileSizeLimit(source, avi, whole), AviExportResult::Done);

    // The recording cut short while it is read (a card pulled, a file cleared): the frames
    // it no longer holds are a read failure, not the end of the recording.
    const std::string shortened = fixtures::TestFilePath("export_fail_short.qbv");
    fs::copy_file(source, shortened, fs::copy_options::overwrite_existing);
    AviExportOptions cut;
    // The callback runs inside the export, so the file is halved while it is being read, after ten
    // pictures have been written.
    cut.progress = [&shortened](const AviExportProgress& p) {
        if (p.videoFrames == 10) {
            ASSERT_EQ(truncate(shortened.c_str(), off_t(fs::file_size(shortened) / 2)), 0);
        }
    };
    // Starts at -1 so that a 0 found afterwards was really stored by the export.
    int systemError = -1;
    cut.systemError = &systemError;
    EXPECT_EQ(Export(shortened, avi, cut), AviExportResult::ReadFailed);
    EXPECT_EQ(systemError, 0) << "a file that simply ends has no error of the system's: "
                              << std::strerror(systemError);

    // The reason of a read the system refused is the one it gave at that read: a missing
    // file's, and the input/output error of a file whose bytes cannot be read (memory the
    // process does not map, read through /proc).
    struct Refused {
        std::string source;
        int systemError;
    } const refused[] = {{source + ".missing", ENOENT}, {"/proc/self/mem", EIO}};
    for (const Refused& r : refused) {
        AviExportOptions options;
        systemError = -1;  // not the reason of the case before
        options.systemError = &systemError;
        EXPECT_EQ(Export(r.source, avi, options), AviExportResult::SourceFailed) << r.source;
        EXPECT_EQ(systemError, r.systemError) << r.source << ": " << std::strerror(systemError);
    }

    // Video index entry 30 of the first segment points past the container: the frames before
    // it are written and the export says it did not get them all.
    auto bytes = fixtures::ReadFileBytes(source);
    // Entries are 28 bytes apart, so entry 30 lies at 200 + 48 + 840 = 1088. The value written is
    // 256 MiB plus 1. This overwrites the source itself, so it has to come after the cases that
    // need the recording intact.
    fixtures::PutU32(&bytes, 200 + 48 + 30 * 28, 0x10000001);
    ASSERT_TRUE(fixtures::WriteFileBytes(source, bytes));
    EXPECT_EQ(Export(source, avi), AviExportResult::ReadFailed);
    EXPECT_EQ(CountPackets(avi), 30u);
}

// A recording whose index lists a segment past the 256 MiB the format allows: every output
// that reaches into it says it could not read the recording whole, with the frames before it
// written; one inside the segments that can be read is done. Cuts to a recording file read
// the recording the same way.
TEST(AviExport, SegmentsPastTheFormatsLimitAreAReadFailure) {
    RecordingSpec spec;
    spec.videoFrames = 50;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 50);
    const std::string source = fixtures::TestFilePath("export_past_limit.qbv");
    ASSERT_TRUE(fixtures::WriteRecordingPastLimit(source, spec));
    ASSERT_GT(fs::file_size(source), std::uintmax_t(fixtures::kSegmentPastLimit));
    const std::string avi = fixtures::TestFilePath("export_past_limit.avi");
    const std::string cut = fixtures::TestFilePath("export_past_limit_cut.qbv");
    // The range is given in milliseconds and the start in seconds. The factor is widened to 64
    // bits first, because any start above 4294967 would overflow 32 bits when multiplied by 1000.
    const std::uint64_t t = std::uint64_t{spec.startTime} * 1000;
    // The 50 readable pictures lie at 0 to 1960 ms after the start. Both ends of a range count, so
    // 0 to 1000 ms holds 1000 / 40 + 1 = 26 of them, and a range from 1000 ms on holds frames 25
    // to 49, which is 25.
    struct Case {
        const char* what;
        std::uint64_t fromMs, toMs;
        ExportResult expected;
        std::size_t pictures;  // in the AVI
    } const cases[] = {
        {"whole recording", kAviFromFirstFrame, kAviToEnd, ExportResult::ReadFailed, 50},
        {"from its start to the end", t, kAviToEnd, ExportResult::ReadFailed, 50},
        {"into the segment past the limit", t + 1000, t + 3000, ExportResult::ReadFailed, 25},
        {"only past the limit", t + 2500, t + 3500, ExportResult::ReadFailed, 0},
        {"inside the first segment", t, t + 1000, ExportResult::Done, 26},
    };
    for (const Case& c : cases) {
        AviExportOptions options;
        options.fromMs = c.fromMs;
        options.toMs = c.toMs;
        fs::remove(avi);
        EXPECT_EQ(Export(source, avi, options), c.expected) << c.what;
        // Where no picture can be read, only the result code is checked; the case does not settle
        // whether a target is left.
        if (c.pictures) {
            EXPECT_EQ(CountPackets(avi), c.pictures) << c.what;
        }
        RecordingCutOptions toFile;
        toFile.fromMs = c.fromMs;
        toFile.toMs = c.toMs;
        EXPECT_EQ(CutRecordingToFile(Wide(source), Wide(cut), toFile), c.expected) << c.what;
    }
}

TEST(AviExport, DamagedRecordingsNeverCrashAndLeaveAClosedAvi) {
    RecordingSpec spec;
    spec.videoFrames = 30;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 30);
    std::string clean = MakeRecording("export_robust_clean.qbv", spec);
    const auto original = fixtures::ReadFileBytes(clean);
    std::string source = fixtures::TestFilePath("export_robust.qbv");
    std::string target = fixtures::TestFilePath("export_robust.avi");
    std::uint32_t seed = 12345;
    // A fixed seed and a plain generator give the same damage on every run, so a failing round can
    // be repeated from its number. The arithmetic is unsigned and may wrap.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 60; ++round) {
        auto bytes = original;
        // Early rounds hit the headers and index, later ones anywhere in the file.
        size_t span = round < 30 ? std::min<size_t>(bytes.size(), 2048) : bytes.size();
        // Each round makes one to four changes. Every third round overwrites four bytes with a
        // random value, which can turn an offset or a length into a huge one. The others XOR a
        // byte with 1 to 255, never 0, so each such step really alters its byte.
        for (int k = 0; k < 1 + round % 4; ++k) {
            size_t at = next() % span;
            if (round % 3 == 0 && at + 4 <= bytes.size())
                fixtures::PutU32(&bytes, at, next());
            else
                bytes[at] ^= static_cast<std::uint8_t>(1 + next() % 255);
        }
        // Rounds 9, 19 and so on up to 59 also cut the file short, to a random length below its
        // full size that may even be 0.
        if (round % 10 == 9) bytes.resize(next() % bytes.size());
        ASSERT_TRUE(fixtures::WriteFileBytes(source, bytes));
        AviExportOptions options;
        // Odd rounds begin at the first key frame and even ones at the first stored frame, so both
        // ways of finding the start meet damaged data.
        options.fromMs = round % 2 ? 0 : kAviFromFirstFrame;
        // Without this, an intact AVI from an earlier round could pass for the output of this one.
        fs::remove(target);
        AviExportResult r = Export(source, target, options);
        // Whatever the damage, four results are allowed. Done and ReadFailed must leave an AVI
        // that opens, NothingInRange must leave no file, and anything else has to be SourceFailed.
        if (r == AviExportResult::Done || r == AviExportResult::ReadFailed)
            EXPECT_TRUE(testavi::ReadAvi(target).opened) << "round " << round;
        else if (r == AviExportResult::NothingInRange)
            EXPECT_FALSE(fs::exists(target)) << "round " << round;
        else
            EXPECT_EQ(r, AviExportResult::SourceFailed) << "round " << round;
    }
}

}  // namespace
