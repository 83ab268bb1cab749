/*
 * These tests check the conversion of a recording to AVI from the outside. Most build a recording
 * with the fixtures, convert it, then read the AVI back and compare its streams with what the
 * recording held. The remaining checks cover target names, refused or failed conversions and a
 * stop asked for midway. Expected numbers rest on a 40 ms step between frames: n pictures carry
 * stamps 0 to (n - 1) * 40. Files go by fixed names in the test folder, so a test that asserts an
 * AVI's absence must be sure no earlier run left one there.
 */
#include "converter/convert_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "converter/velmaro_paths.h"
#include "media/core/str_convert.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/recording_past_limit.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::RecordingAudio;
using fixtures::RecordingSpec;

// Test paths are UTF-8 strings, while the converter takes wide ones.
std::wstring Wide(const std::string& path) {
    return Utf8ToWide(path.c_str());
}

// A failed write is reported with EXPECT, since gtest's ASSERT macros return no value and so
// cannot be used in a function that returns the path. `written`, when given, receives the frames
// put into the file, for comparison with the AVI.
std::string MakeRecording(const std::string& name, const RecordingSpec& spec,
                          fixtures::WrittenRecording* written = nullptr) {
    std::string path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteRecording(path, spec, written));
    return path;
}

// Runs a conversion that nobody stops: the flag stays false throughout. Percentages are appended
// to `progress` in the order reported, or dropped when it is null. Tests that need to stop the
// conversion, act during it or learn its reach call ConvertRecordingToAvi directly.
ConvertResult Convert(const std::string& source, const std::string& target,
                      std::vector<int>* progress = nullptr) {
    std::atomic<bool> stop{false};
    return ConvertRecordingToAvi(
        Wide(source), Wide(target),
        [progress](int p) {
            if (progress) progress->push_back(p);
        },
        stop);
}

// Only what follows the last "." of the file name is replaced, so "a.b.qbv" keeps its "a.b". A
// name without a "." derives an empty string, not a guess, while a trailing "." counts as an
// extension of no letters.
TEST(VelmaroPaths, DerivedTargetNames) {
    struct Case {
        const char* source;
        const char* derived;
    } const cases[] = {
        {"/rec/a.qbv", "/rec/a.avi"},
        {"/rec/a.b.qbv", "/rec/a.b.avi"},
        {"/rec/noext", ""},
        {"/rec.d/noext", ""},  // the "." of a folder does not count
        {"/rec.d/x.qbv", "/rec.d/x.avi"},
        {"/rec/trailing.", "/rec/trailing.avi"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeriveAviPath(c.source), c.derived) << c.source;
    EXPECT_EQ(TargetWithAviExtension("/out/out.avi"), "/out/out.avi");
    EXPECT_EQ(TargetWithAviExtension("/out/out"), "/out/out.avi");
    // The extension is matched without regard to case, and the typed spelling is kept; "OUT.AVI"
    // must not become "OUT.AVI.avi".
    EXPECT_EQ(TargetWithAviExtension("/out/OUT.AVI"), "/out/OUT.AVI");
}

TEST(ConvertWorker, ConvertsEveryFrameWithKeyFlagsAndDecodedAudio) {
    RecordingSpec spec;
    spec.videoFrames = 75;  // 3 s
    spec.keyInterval = 25;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 75);
    fixtures::WrittenRecording written;
    std::string source = MakeRecording("conv_full.qbv", spec, &written);
    std::string target = fixtures::TestFilePath("conv_full.avi");
    std::vector<int> progress;
    ASSERT_EQ(Convert(source, target, &progress), ConvertResult::Finished);

    testavi::Avi avi = testavi::ReadAvi(target);
    ASSERT_TRUE(avi.opened);
    const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
    const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
    // Both pointers are dereferenced below, so a missing stream has to end the test here.
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->width, 352);
    EXPECT_EQ(video->height, 288);
    auto frames = written.VideoFrames();
    // Fatal on a mismatch, because the loop indexes the written frames by the AVI's packet count.
    ASSERT_EQ(video->packets.size(), 75u);  // to the last frame, stamp 2960
    for (size_t i = 0; i < video->packets.size(); ++i) {
        // Pictures are copied, not encoded again: each packet must equal the recording's frame
        // byte for byte.
        EXPECT_EQ(video->packets[i], frames[i].data) << i;
        // Frame type 3 is the key frame; a flag missing or set on another frame would mislead
        // seeking in the AVI.
        EXPECT_EQ(video->keys[i], frames[i].frameType == 3) << i;
    }
    EXPECT_EQ(audio->codec, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(audio->sampleRate, 8000);
    // 320 decoded samples per frame, for the audio frames from the first key frame (stamp 0)
    // to the end: stamps 0 to 2960.
    EXPECT_EQ(audio->bytes, 75u * 640);
    // "indx" and "LIST:odml" are the chunks of the OpenDML extension, which lets an AVI grow past
    // the limits of the older single index.
    auto tags = testavi::ChunkTags(target);
    EXPECT_NE(std::find(tags.begin(), tags.end(), "indx"), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "LIST:odml"), tags.end());
    ASSERT_FALSE(progress.empty());
    // The bar starts at 0 and ends at 100; the tests that cut the file or stop the conversion
    // count on calls coming in between.
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
}

TEST(ConvertWorker, RecordingWithoutAudioGivesVideoOnly) {
    RecordingSpec spec;
    spec.videoFrames = 60;
    std::string source = MakeRecording("conv_video.qbv", spec);
    std::string target = fixtures::TestFilePath("conv_video.avi");
    ASSERT_EQ(Convert(source, target), ConvertResult::Finished);
    testavi::Avi avi = testavi::ReadAvi(target);
    ASSERT_EQ(avi.streams.size(), 1u);
    EXPECT_EQ(avi.streams[0].type, AVMEDIA_TYPE_VIDEO);
    EXPECT_GT(avi.streams[0].packets.size(), 0u);
    // The rate is the number of frames over the time from first to last stamp: 60 frames end at 59
    // * 40 = 2360 ms, giving about 25.42, not 25.
    EXPECT_NEAR(av_q2d(avi.streams[0].frameRate), 60 * 1000.0 / 2360, 0.01);
}

TEST(ConvertWorker, RawAndImaAudioDeclareTheSamplesWritten) {
    struct Case {
        RecordingAudio kind;
        AVCodecID codec;
        // Bytes in the AVI for one audio frame: 320 samples of one byte, 249 samples of two, or
        // 320 samples of two.
        size_t bytesPerFrame;
    } const cases[] = {
        {RecordingAudio::Graw8, AV_CODEC_ID_PCM_U8, 320},
        {RecordingAudio::Adpa, AV_CODEC_ID_PCM_S16LE, 249 * 2},
        {RecordingAudio::B726Bare, AV_CODEC_ID_PCM_S16LE, 640},
    };
    for (const Case& c : cases) {
        RecordingSpec spec;
        spec.videoFrames = 50;
        fixtures::SetRecordingAudio(&spec, c.kind, 60);
        std::string source = MakeRecording("conv_audio.qbv", spec);
        std::string target = fixtures::TestFilePath("conv_audio.avi");
        // From the second round on the target already exists; the worker replaces it without
        // asking, as the question belongs to the window.
        ASSERT_EQ(Convert(source, target), ConvertResult::Finished);
        testavi::Avi avi = testavi::ReadAvi(target);
        const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, c.codec);
        // Needed beside the remainder check, which an empty track would also pass, 0 being a
        // multiple of everything.
        EXPECT_GT(audio->bytes, 0u);
        EXPECT_EQ(audio->bytes % c.bytesPerFrame, 0u);
    }
}

// Guards against measuring the length in whole seconds: an end taken as 3000 ms would lose the 24
// pictures stamped 3040 to 3960, and their sound.
TEST(ConvertWorker, FourSecondRecordingGivesAllHundredPicturesAndItsSoundToTheEnd) {
    RecordingSpec spec;
    spec.videoFrames = 100;  // stamps 0 to 3960: the end second is only 3 after the start
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 100);
    fixtures::WrittenRecording written;
    std::string source = MakeRecording("conv_four.qbv", spec, &written);
    std::string target = fixtures::TestFilePath("conv_four.avi");
    ASSERT_EQ(Convert(source, target), ConvertResult::Finished);
    testavi::Avi avi = testavi::ReadAvi(target);
    const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
    const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    ASSERT_EQ(video->packets.size(), 100u);
    EXPECT_EQ(video->packets.back(), written.VideoFrames().back().data);
    EXPECT_EQ(audio->bytes, 100u * 640);  // stamps 0 to 3960, the last one included
}

// With one frame the span is 0 and no rate can be divided out of it, so 25 is expected; 20 frames
// span 19 * 40 = 760 ms, about 26.3 a second.
TEST(ConvertWorker, RecordingShorterThanASecondKeepsItsFrames) {
    struct Case {
        int frames;
        size_t packets;
        double fps;
    } const cases[] = {
        {1, 1, 25.0},  // duration 0: start and end are the same second, 25 frames a second
        {20, 20, 20 * 1000.0 / 760},
    };
    for (const Case& c : cases) {
        RecordingSpec spec;
        spec.videoFrames = c.frames;
        std::string source = MakeRecording("conv_short.qbv", spec);
        std::string target = fixtures::TestFilePath("conv_short.avi");
        ASSERT_EQ(Convert(source, target), ConvertResult::Finished);
        testavi::Avi avi = testavi::ReadAvi(target);
        ASSERT_EQ(avi.streams.size(), 1u);
        EXPECT_EQ(avi.streams[0].packets.size(), c.packets) << c.frames;
        EXPECT_NEAR(av_q2d(avi.streams[0].frameRate), c.fps, 0.01) << c.frames;
    }
}

TEST(ConvertWorker, FailuresAreReportedAsFailures) {
    RecordingSpec spec;
    spec.videoFrames = 60;
    std::string source = MakeRecording("conv_fail.qbv", spec);

    EXPECT_EQ(Convert(source + ".missing", fixtures::TestFilePath("x.avi")),
              ConvertResult::SourceFailed);
    EXPECT_EQ(Convert(source, source), ConvertResult::SameFile);
    // The refusal has to come before the target is opened or cleaned up, or the recording itself
    // would be lost.
    EXPECT_TRUE(fs::exists(source));

    fs::path readOnly = fixtures::TestFilePath("conv_readonly");
    fs::create_directories(readOnly);
    // Permission bits do not bind the superuser, so the access() call below tests whether the
    // folder really refuses writes before it is used as the target.
    chmod(readOnly.c_str(), 0555);
    // The superuser writes into read-only folders; /proc refuses new files even then.
    std::string target = access(readOnly.c_str(), W_OK) == 0 ? "/proc/velmaro_test.avi"
                                                             : (readOnly / "out.avi").string();
    EXPECT_EQ(Convert(source, target), ConvertResult::TargetFailed);
    // Makes the folder writable again, so that it can be used and emptied after the test.
    chmod(readOnly.c_str(), 0755);

    // On Linux /dev/full opens normally and fails on writing, so this result shows that the kind
    // of target is checked beforehand.
    EXPECT_EQ(Convert(source, "/dev/full"), ConvertResult::TargetNotFile);  // never a device
}

// A recording that gives fewer frames than it holds is a failed conversion, whenever the
// frames run out; the AVI is kept as far as it came, and the reach says how far that is.
TEST(ConvertWorker, FewerFramesThanTheRecordingHoldsIsAReadFailure) {
    RecordingSpec spec;
    spec.videoFrames = 60;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 60);
    const std::string good = MakeRecording("conv_read_fail.qbv", spec);
    const std::string source = fixtures::TestFilePath("conv_read_fail_damaged.qbv");
    const std::string target = fixtures::TestFilePath("conv_read_fail.avi");
    struct Case {
        const char* what;
        std::function<void()> damage;  // before the conversion
        // Damage that has to happen during the conversion cannot be done by `damage`, so the
        // progress callback does it.
        bool cutWhileRead;             // the file cut to half once the bar moves
        ConvertResult expected;
        int pictures;  // in the AVI; -1: some, 0: no AVI
    } const cases[] = {
        {"index entry 30 points past the container",
         [&] {
             auto bytes = fixtures::ReadFileBytes(source);
             // The offset is 200 + 48 + 30 * 28 = 1088, the entry of the 31st picture. Entries 0
             // to 29 stay intact, hence the 30 pictures expected.
             fixtures::PutU32(&bytes, 200 + 48 + 30 * 28, 0x10000001);
             ASSERT_TRUE(fixtures::WriteFileBytes(source, bytes));
         },
         false, ConvertResult::ReadFailed, 30},
        {"second segment past 256 MiB",
         [&] { ASSERT_TRUE(fixtures::WriteRecordingPastLimit(source, spec)); }, false,
         ConvertResult::ReadFailed, 60},
        {"file truncated while it is read", [] {}, true, ConvertResult::ReadFailed, -1},
        {"file cut by its last byte before: its last sound frame is gone",
         [&] { fs::resize_file(source, fs::file_size(source) - 1); }, false,
         ConvertResult::ReadFailed, 60},
        {"file cut inside its first segment's header: nothing to open",
         [&] { fs::resize_file(source, 200 + 30); }, false, ConvertResult::NotARecording, 0},
    };
    for (const Case& c : cases) {
        // Without this, the AVI of the preceding case would still be there when the last case
        // checks that none was made.
        fs::remove(target);
        // Each case damages a fresh copy; `good` is never touched, so damage does not add up from
        // case to case.
        fs::copy_file(good, source, fs::copy_options::overwrite_existing);
        c.damage();
        std::atomic<bool> stop{false};
        bool cut = false;
        ConvertReach reach;
        const ConvertResult result = ConvertRecordingToAvi(
            Wide(source), Wide(target),
            [&](int percent) {
                // Waiting for a percentage above 0 makes sure that some pictures have been read.
                // `cut` keeps later calls from halving the file again.
                if (c.cutWhileRead && !cut && percent > 0) {
                    fs::resize_file(source, fs::file_size(source) / 2);
                    cut = true;
                }
            },
            stop, &reach);
        EXPECT_EQ(result, c.expected) << c.what;
        if (c.pictures == 0) {
            EXPECT_FALSE(fs::exists(target)) << c.what;
            continue;
        }
        testavi::Avi avi = testavi::ReadAvi(target);
        ASSERT_TRUE(avi.opened) << c.what;
        const std::size_t inAvi = avi.streams[0].packets.size();
        // The reach must agree with the file itself, also where the exact count cannot be
        // foretold.
        EXPECT_EQ(reach.videoFrames, inAvi) << c.what;
        if (c.pictures > 0) {
            EXPECT_EQ(inAvi, std::size_t(c.pictures)) << c.what;
            // The reach in time is the stamp of the last picture written: 30 pictures give 29 * 40
            // = 1160 ms, 60 give 2360.
            EXPECT_EQ(reach.elapsedMs, (c.pictures - 1) * 40u) << c.what;
        } else {
            // Where the cut falls depends on how far reading had come, so only the bounds are
            // checked: some pictures, but not all 60.
            EXPECT_GT(inAvi, 0u) << c.what;
            EXPECT_LT(inAvi, 60u) << c.what;
        }
    }
}

TEST(ConvertWorker, StopLeavesNoAvi) {
    RecordingSpec spec;
    spec.videoFrames = 100;
    std::string source = MakeRecording("conv_stop.qbv", spec);
    std::string target = fixtures::TestFilePath("conv_stop.avi");
    // An AVI left by an earlier run would make the last check fail for the wrong reason.
    fs::remove(target);
    std::atomic<bool> stop{false};
    int calls = 0;
    ConvertResult result = ConvertRecordingToAvi(
        Wide(source), Wide(target),
        [&](int) {
            // The stop is set from inside the second progress call, when the conversion is already
            // under way, so leaving no AVI means that the begun one was removed.
            if (++calls == 2) stop = true;
        },
        stop);
    EXPECT_EQ(result, ConvertResult::Stopped);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
