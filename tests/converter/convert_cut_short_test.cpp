// The converter's worker on recording files that end before their last segment does: every
// picture and voice frame whose bytes lie whole before the end goes into the AVI, the result
// says the recording could not be read whole and how far it came; only a file cut before the end
// of its first segment's index holds no recording to open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "converter/convert_worker.h"
#include "media/core/str_convert.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDecodedVoiceBytes = 640;  // 320 samples of each G.726 frame

struct Recording {
    Bytes bytes;
    fixtures::StoredRecording stored;
};

Recording Make(const char* name, int pictures, int perSegment) {
    fixtures::RecordingSpec spec;
    spec.width = 176;
    spec.height = 144;
    spec.videoFrames = pictures;
    spec.videoFramesPerSegment = perSegment;
    fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, pictures);
    const std::string path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    Recording r{fixtures::ReadFileBytes(path), {}};
    fs::remove(path);
    r.stored = fixtures::ReadStoredRecording(r.bytes);
    return r;
}

TEST(ConvertCutShort, EveryWholeFrameBeforeTheEndIsConverted) {
    const Recording s = Make("conv_cut_one.qbv", 100, 0);
    const Recording l = Make("conv_cut_three.qbv", 150, 50);
    ASSERT_EQ(l.stored.segments.size(), 3u);
    const fixtures::StoredSegment& l2 = l.stored.segments[1];
    ASSERT_FALSE(s.stored.frames[80].audio);
    const std::int64_t sSize = static_cast<std::int64_t>(s.bytes.size());
    const std::int64_t lSize = static_cast<std::int64_t>(l.bytes.size());
    struct Cut {
        const char* what;
        const Recording* recording;
        std::int64_t length;
        bool opens;
    } const cuts[] = {
        {"inside the header objects", &s, 100, false},
        {"inside the first segment's header", &s, 200 + 40, false},
        {"inside the first segment's index", &l, l.stored.segments[0].videoIndex + 9 * 28, false},
        {"before the first frame", &s, s.stored.segments[0].frameData + 3, true},
        {"inside a picture", &s, s.stored.Inside(80), true},
        {"between frames", &s, s.stored.EndOf(120), true},
        {"all but the last byte", &s, sSize - 1, true},
        {"inside the second segment's index", &l, l2.videoIndex + 30 * 28 + 9, true},
        {"inside a frame of the second segment", &l, l.stored.Inside(l.stored.frames.size() / 2),
         true},
        {"all but the last byte of three segments", &l, lSize - 1, true},
    };
    const std::string source = fixtures::TestFilePath("conv_cut.qbv");
    const std::string target = fixtures::TestFilePath("conv_cut.avi");
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        ASSERT_TRUE(fixtures::WriteCutCopy(source, c.recording->bytes, c.length));
        const fixtures::StoredRecording::Counts whole = c.recording->stored.WholeBefore(c.length);
        std::atomic<bool> stop{false};
        ConvertReach reach;
        const ConvertResult result = ConvertRecordingToAvi(
            Utf8ToWide(source.c_str()), Utf8ToWide(target.c_str()), {}, stop, &reach);
        std::printf(
            "%-42s %7lld bytes: %3u pictures, %3u voice frames whole; result %d, %u "
            "pictures converted\n",
            c.what, static_cast<long long>(c.length), whole.video, whole.audio,
            static_cast<int>(result), reach.videoFrames);
        // Only headers and the first segment's index cut off leave nothing to open: the file
        // reads, but holds no recording.
        if (!c.opens) {
            EXPECT_EQ(result, ConvertResult::NotARecording);
            EXPECT_FALSE(fs::exists(target));
            continue;
        }
        EXPECT_EQ(result, ConvertResult::ReadFailed);
        EXPECT_EQ(reach.videoFrames, whole.video);
        // A cut before any whole frame leaves no AVI of nothing in the target's place.
        if (whole.video + whole.audio == 0) {
            EXPECT_FALSE(fs::exists(target));
            continue;
        }
        const testavi::Avi avi = testavi::ReadAvi(target);
        ASSERT_TRUE(avi.opened);
        const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
        const testavi::Stream* audio = avi.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->packets.size(), whole.video);
        EXPECT_EQ(audio->bytes, whole.audio * kDecodedVoiceBytes);
    }
    fs::remove(source);
    fs::remove(target);
}

}  // namespace
