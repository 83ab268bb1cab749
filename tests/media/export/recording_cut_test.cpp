/*
 * Tests cutting a time range out of a recording into a new recording, by reading the result back
 * and comparing it frame by frame with the source. The frames wanted come either from the list the
 * fixture reports while writing, trimmed by ExpectedFrames, or from a read of the source itself,
 * in which RunAt looks for the cut. A cut counts its stamps from its own first frame, so both
 * comparisons subtract that frame's source stamp. File names in the test folder are fixed and
 * reused, so a target is removed before any cut whose output is checked.
 */
#include "media/export/recording_cut.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "media/container/custommp4.h"
#include "media/container/fourcc.h"
#include "media/container/zr_file.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/damaged_segments.h"
#include "tests/media/export/damaged_cut_recordings.h"
#include "tests/media/export/export_fixture.h"

namespace {

using namespace exporttest;

// What one read of a file gave. When the file does not open, the other members keep these
// defaults, so `opened` or `complete` has to be checked before the frames mean anything.
struct ReadBack {
    bool opened = false;
    bool complete = false;  // every frame the recording counts was read
    DWORD startTime = 0;
    int channel = -1;
    custommp4::VideoStreamPropertiesObject video{};
    custommp4::AudioStreamPropertiesObject audio{};
    std::vector<WrittenFrame> frames;
};

// Reads frame after frame until the end or the first failure and keeps what came before it. `base`
// goes to the open as it is; the damaged recordings use it for one that starts behind other bytes
// in the file.
ReadBack ReadRecording(const std::string& path, std::int64_t base = 0) {
    ReadBack r;
    MediaFileHandle* h = ZR_FileOpen(Wide(path).c_str(), base, kZrFileRead);
    if (!h) return r;
    r.opened = true;
    r.startTime = ZR_FileGetStartTime(h);
    r.channel = ZR_FileGetChannel(h);
    custommp4_get_stream_properties(h->container, &r.video, &r.audio);
    std::vector<BYTE> buffer(0x200000);
    const std::size_t counted =
        std::size_t{ZR_FileGetVideoFrameCount(h)} + ZR_FileGetAudioFrameCount(h);
    for (;;) {
        WrittenFrame f;
        BYTE isAudio = 0;
        int n = ZR_FileReadOneMediaFrame(h, buffer.data(), DWORD(buffer.size()), &f.timeStamp,
                                         &f.frameType, &isAudio);
        // Zero counts as a clean end and a negative value as a failure. A clean end alone is not
        // enough: a file that counts 100 frames but gives 60 and then 0 is not complete.
        if (n <= 0) {
            r.complete = n == 0 && r.frames.size() == counted;
            break;
        }
        f.audio = isAudio != 0;
        f.data.assign(buffer.begin(), buffer.begin() + n);
        r.frames.push_back(std::move(f));
    }
    ZR_FileClose(h);
    return r;
}

// The source's frames from its video frame `firstVideo` to the last at or before `endStamp`,
// in the order a reader gives them.
std::vector<WrittenFrame> ExpectedFrames(const WrittenRecording& written, std::size_t firstVideo,
                                         std::uint64_t endStamp) {
    std::vector<WrittenFrame> out;
    std::size_t videoSeen = 0;
    bool started = false;
    for (const WrittenFrame& f : written.frames) {
        // The counter moves on with each picture, before the start as well, so only the picture of
        // index firstVideo opens the run. With firstVideo 50 that is the 51st picture; sound
        // stored ahead of it is dropped whatever its stamp.
        if (!f.audio && videoSeen++ == firstVideo) started = true;
        // A frame past the end is skipped rather than ending the loop, because one stored after it
        // may still lie in the range.
        if (started && f.timeStamp <= endStamp) out.push_back(f);
    }
    return out;
}

// The stamps wanted are the source's, the stamps got are the cut's. A difference in size ends this
// function, since the loop indexes `got` by the size of `want`, but the calling test goes on.
void ExpectSameFrames(const std::vector<WrittenFrame>& got, const std::vector<WrittenFrame>& want,
                      const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    if (want.empty()) return;
    const std::uint32_t first = want.front().timeStamp;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].audio, want[i].audio) << what << " frame " << i;
        EXPECT_EQ(got[i].timeStamp, want[i].timeStamp - first) << what << " frame " << i;
        if (!want[i].audio) {
            EXPECT_EQ(got[i].frameType, want[i].frameType) << what << " " << i;
        }
        EXPECT_EQ(got[i].data, want[i].data) << what << " frame " << i;
    }
}

// Channel 2 lets a test tell a kept channel from one set by the options.
RecordingSpec EightSeconds() {
    RecordingSpec spec = CutRangeSpec();
    spec.channel = 2;
    return spec;
}

TEST(RecordingCut, RangesAsATableGiveTheFramesFromTheKeyFrameToTheEndMark) {
    RecordingSpec spec = EightSeconds();
    // Key frames stored as 3 and 5 in turn, and type 4 frames that are no key frames.
    spec.videoFrameType = [](int index, bool key) -> std::uint8_t {
        // With a key frame every 50 pictures, 0 and 100 become type 3, 50 and 150 type 5. Type 4
        // falls on 3, 10, 17 and so on, where a cut must not begin.
        if (key) return (index / 50) % 2 ? 5 : 3;
        return index % 7 == 3 ? 4 : 1;
    };
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 200);
    WrittenRecording written;
    const std::string source = fixtures::TestFilePath("cut_range.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(source, spec, &written));
    // Widened before the multiplication, because a present-day time in seconds times 1000 does not
    // fit 32 bits.
    const std::uint64_t t = std::uint64_t{spec.startTime} * 1000;
    for (const fixtures::CutRangeCase& c : fixtures::CutRangeCases(spec.startTime)) {
        const std::string target = fixtures::TestFilePath("cut_range_out.qbv");
        // A file left by the case before would otherwise make the check for no file fail.
        fs::remove(target);
        RecordingCutOptions options;
        options.fromMs = c.fromMs;
        options.toMs = c.toMs;
        options.channel = 5;
        const ExportResult result = CutRecordingToFile(Wide(source), Wide(target), options);
        if (c.videoFrames == 0) {
            EXPECT_EQ(result, ExportResult::NothingInRange) << c.what;
            EXPECT_FALSE(fs::exists(target)) << c.what;
            continue;
        }
        ASSERT_EQ(result, ExportResult::Done) << c.what;
        ReadBack back = ReadRecording(target);
        ASSERT_TRUE(back.opened) << c.what;
        const std::vector<WrittenFrame> want = ExpectedFrames(written, c.firstVideo, c.toMs - t);
        ExpectSameFrames(back.frames, want, c.what);
        std::size_t video = 0, audio = 0;
        for (const WrittenFrame& f : back.frames) (f.audio ? audio : video)++;
        EXPECT_EQ(video, c.videoFrames) << c.what;
        EXPECT_EQ(audio, c.audioFrames) << c.what;
        // The start time holds whole seconds, so the stamp is divided down: a cut from the key
        // frame at 4000 starts 4 s after the source.
        EXPECT_EQ(back.startTime, spec.startTime + want.front().timeStamp / 1000) << c.what;
        EXPECT_EQ(back.channel, 5) << c.what;
    }
}

TEST(RecordingCut, EverySoundKindKeepsItsPropertiesAndBytesAndThePartPlays) {
    struct Kind {
        const char* what;
        std::function<void(RecordingSpec*)> audio;
    };
    // Sets the sound fields one by one, for the two kinds below that are not made by
    // SetRecordingAudio. The inner function copies its values, as it is called after this one has
    // returned.
    auto fourcc = [](std::uint32_t code, std::uint32_t bytes, std::uint16_t bits) {
        return [=](RecordingSpec* spec) {
            spec->hasAudio = true;
            spec->audioFrames = 200;
            spec->audioFourcc = code;
            spec->audioFrameBytes = bytes;
            spec->audioBits = bits;
        };
    };
    auto coded = [](RecordingAudio kind) {
        return [=](RecordingSpec* spec) { fixtures::SetRecordingAudio(spec, kind, 200); };
    };
    const Kind kinds[] = {
        {"GRAW 8 bits", coded(RecordingAudio::Graw8)},
        {"GRAW 16 bits", coded(RecordingAudio::Graw16)},
        {"ADPA", coded(RecordingAudio::Adpa)},
        {"ADPB", fourcc(MakeFourcc("ADPB"), 132, 16)},
        {"G726", coded(RecordingAudio::G726)},
        {"726B", coded(RecordingAudio::B726With)},
        {"PCMU", fourcc(kFourccPcmu, 320, 8)},
    };
    for (const Kind& kind : kinds) {
        RecordingSpec spec = EightSeconds();
        kind.audio(&spec);
        WrittenRecording written;
        const std::string source = fixtures::TestFilePath("cut_kind.qbv");
        ASSERT_TRUE(fixtures::WriteRecording(source, spec, &written)) << kind.what;
        const ReadBack original = ReadRecording(source);
        const std::string target = fixtures::TestFilePath("cut_kind_out.qbv");
        fs::remove(target);
        RecordingCutOptions options;
        const std::uint64_t t = std::uint64_t{spec.startTime} * 1000;
        // The last key frame at or before 3000 is at 2000, which is picture 50 at 40 ms each. The
        // cut therefore runs from 2000 to 5000, the values given to ExpectedFrames below.
        options.fromMs = t + 3000;
        options.toMs = t + 5000;
        ASSERT_EQ(CutRecordingToFile(Wide(source), Wide(target), options), ExportResult::Done)
            << kind.what;
        const ReadBack back = ReadRecording(target);
        ASSERT_TRUE(back.opened) << kind.what;
        ExpectSameFrames(back.frames, ExpectedFrames(written, 50, 5000), kind.what);
        EXPECT_EQ(std::memcmp(&back.audio, &original.audio, sizeof back.audio), 0) << kind.what;
        EXPECT_EQ(back.video.width, original.video.width) << kind.what;
        EXPECT_EQ(back.video.height, original.video.height) << kind.what;
        EXPECT_EQ(back.video.fourcc, original.video.fourcc) << kind.what;
        EXPECT_EQ(back.channel, 2) << kind.what;  // the source's

        // It opens, seeks to its second key frame and decodes there.
        MediaFileHandle* h = ZR_FileOpen(Wide(target).c_str(), 0, kZrFileRead);
        ASSERT_NE(h, nullptr) << kind.what;
        EXPECT_EQ(ZR_FileSeek(h, back.startTime + 2), 1) << kind.what;
        std::vector<BYTE> frame(0x200000), picture(spec.width * spec.height * 3 / 2);
        DWORD stamp = 0, pictureLength = 0;
        BYTE type = 0, isAudio = 1;
        int n = 0;
        // isAudio starts as 1 so that the loop reads at least once. It then passes over sound
        // until a picture comes, or stops with n at 0 or below at the end or on a failure.
        while (isAudio && (n = ZR_FileReadOneMediaFrame(h, frame.data(), DWORD(frame.size()),
                                                        &stamp, &type, &isAudio)) > 0) {
        }
        ASSERT_GT(n, 0) << kind.what;
        // The source's key frame at 4000, counted from the cut's first frame at 2000.
        EXPECT_EQ(stamp, 2000u) << kind.what;
        WORD w = 0, hgt = 0;
        EXPECT_EQ(ZR_FileDecodeVideo(h, type, frame.data(), DWORD(n), picture.data(),
                                     DWORD(picture.size()), &pictureLength, &w, &hgt),
                  0)
            << kind.what;
        EXPECT_EQ(w, spec.width) << kind.what;
        ZR_FileClose(h);
    }
}

// Each case takes a range that lies well inside the recording, 1 to 7 s of 8 s, and spoils one
// other thing, so that the result names that one cause.
TEST(RecordingCut, FailuresAreToldAndNeverDone) {
    RecordingSpec spec = EightSeconds();
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 200);
    const std::string source = fixtures::TestFilePath("cut_fail.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(source, spec));
    const std::string target = fixtures::TestFilePath("cut_fail_out.qbv");
    const std::uint64_t t = std::uint64_t{spec.startTime} * 1000;
    struct Case {
        const char* what;
        std::string source, target;
        std::function<void(RecordingCutOptions*)> setUp;
        ExportResult expected;
    };
    const Case cases[] = {
        {"missing recording", source + ".missing", target, {}, ExportResult::SourceFailed},
        {"target is the source", source, source, {}, ExportResult::SameFile},
        {"target in a missing folder", source, target + ".d/x.qbv", {}, ExportResult::TargetFailed},
        {"full device", source, "/dev/full", {}, ExportResult::WriteFailed},
        {"no room", source, target,
         [](RecordingCutOptions* o) { o->hasRoom = [](std::uint64_t) { return false; }; },
         ExportResult::NoRoom},
        {"cancelled mid-part", source, target,
         [](RecordingCutOptions* o) {
             // The counter is shared because copying a std::function copies its captures. The
             // first 20 questions are answered no and the 21st yes, rather than cancelling at
             // once.
             auto asked = std::make_shared<int>(0);
             o->cancelled = [asked] { return ++*asked > 20; };
         },
         ExportResult::Cancelled},
        {"the recording cut short while it is read", fixtures::TestFilePath("cut_short.qbv"),
         target,
         [](RecordingCutOptions* o) {
             const std::string path = fixtures::TestFilePath("cut_short.qbv");
             o->progress = [path](const AviExportProgress& p) {
                 // Half the file goes away when ten pictures are reported, after the open has
                 // succeeded, so the failure comes from a later read.
                 if (p.videoFrames == 10) {
                     ASSERT_EQ(truncate(path.c_str(), off_t(fs::file_size(path) / 2)), 0);
                 }
             };
         },
         ExportResult::ReadFailed},
    };
    for (const Case& c : cases) {
        // The last case truncates this copy, not the source that the other cases read. Copying
        // anew each round also replaces what an earlier run left short.
        fs::copy_file(source, fixtures::TestFilePath("cut_short.qbv"),
                      fs::copy_options::overwrite_existing);
        RecordingCutOptions options;
        options.fromMs = t + 1000;
        options.toMs = t + 7000;
        if (c.setUp) c.setUp(&options);
        EXPECT_EQ(CutRecordingToFile(Wide(c.source), Wide(c.target), options), c.expected)
            << c.what;
    }
}

// Where `part` begins as one run of `whole`'s frames (kind, type, bytes), its stamps counted
// from the run's first frame; npos when it is none.
std::size_t RunAt(const std::vector<WrittenFrame>& part, const std::vector<WrittenFrame>& whole) {
    // An empty cut counts as no match, so a test cannot pass on it.
    if (part.empty()) return std::string::npos;
    // Written as a sum because whole.size() - part.size() would wrap round when the part is the
    // longer.
    for (std::size_t at = 0; at + part.size() <= whole.size(); ++at) {
        // Each starting place brings its own zero: part stamps 0 and 40 match source stamps 1440
        // and 1480 from the frame at 1440.
        const std::uint32_t first = whole[at].timeStamp;
        bool same = true;
        for (std::size_t i = 0; same && i < part.size(); ++i) {
            const WrittenFrame& p = part[i];
            const WrittenFrame& w = whole[at + i];
            same = p.audio == w.audio && (p.audio || p.frameType == w.frameType) &&
                   p.data == w.data && p.timeStamp == w.timeStamp - first;
        }
        if (same) return at;
    }
    return std::string::npos;
}

bool IsOneRunOf(const std::vector<WrittenFrame>& part, const std::vector<WrittenFrame>& whole) {
    return RunAt(part, whole) != std::string::npos;
}

// A recorder that writes each sound frame after the next picture: its first segment ends on
// its 3000th picture before the sound of that time, which opens the second segment. A cut
// across the change gives the same frames in the same order, though in one segment of the
// cut the sound would be read before that last picture. A cut that begins on that last
// picture, a key frame, leaves out the late sound before it, as a cut inside a segment does.
TEST(RecordingCut, SoundWrittenLateAcrossASegmentChangeReadsBackInItsOrder) {
    fixtures::H264Settings settings;
    settings.width = 48;
    settings.height = 32;
    const std::vector<fixtures::EncodedFrame> gop = fixtures::EncodeTestSequence(settings, 25);
    const std::string source = fixtures::TestFilePath("cut_late_sound.qbv");
    Custommp4Context* out = custommp4_open(Wide(source).c_str(), kCustommp4Create, 0);
    ASSERT_NE(out, nullptr);
    const DWORD start = 1714550400;
    custommp4_set_time(out, start);
    custommp4_set_video_properties(out, 1000, 48, 32, 25.0f, 0x80000, custommp4::FourCC("H264"),
                                   24);
    custommp4_set_audio_properties(out, 1000, 1, 16, 8000, custommp4::FourCC("G726"), 164, 40);
    std::vector<BYTE> sound(164, 0x5A);
    for (DWORD i = 0; i < 3100; ++i) {
        const fixtures::EncodedFrame& f = gop[i % gop.size()];
        // Picture 2999 is the last of its group (2999 % 25 is 24), so it has to be given the key
        // type by hand for the second cut to begin there.
        ASSERT_EQ(custommp4_write_video_frame(out, f.data.data(), DWORD(f.data.size()), i * 40,
                                              f.key || i == 2999 ? 3 : 1, nullptr),
                  int(f.data.size()));
        if (i == 0) continue;
        // The pictures repeat, so it is the sound that ties a run to one place in the recording.
        std::memcpy(sound.data() + 4, &i, sizeof(i));  // every sound frame its own
        // The sound stored after picture i has the stamp of picture i - 1: after picture 2999 at
        // 119960 comes the sound of 119920.
        ASSERT_EQ(custommp4_write_audio_frame(out, sound.data(), 164, (i - 1) * 40, nullptr), 164);
    }
    ASSERT_EQ(custommp4_close(out), 1);
    const ReadBack whole = ReadRecording(source);
    ASSERT_TRUE(whole.complete);
    const std::string target = fixtures::TestFilePath("cut_late_sound_out.qbv");
    fs::remove(target);
    RecordingCutOptions options;
    // 119000 is picture 2975, the first of a group, so the cut begins exactly there with no reach
    // back to an earlier key frame. The change of segment, between the pictures at 119960 and
    // 120000, lies inside the range.
    options.fromMs = std::uint64_t{start} * 1000 + 119000;
    options.toMs = std::uint64_t{start} * 1000 + 121000;
    ASSERT_EQ(CutRecordingToFile(Wide(source), Wide(target), options), ExportResult::Done);
    const ReadBack cut = ReadRecording(target);
    EXPECT_TRUE(cut.complete);
    // Both ends count: stamps 119000 to 121000 in steps of 40 are 51 pictures and 51 sound frames,
    // 102 in all.
    std::size_t inRange = 0;
    for (const WrittenFrame& f : whole.frames)
        inRange += f.timeStamp >= 119000 && f.timeStamp <= 121000;
    EXPECT_EQ(cut.frames.size(), inRange);
    EXPECT_TRUE(IsOneRunOf(cut.frames, whole.frames));

    fs::remove(target);
    // 2999 * 40 is 119960, the picture given the key type above. The range now holds 27 pictures
    // and 27 sound frames.
    options.fromMs = std::uint64_t{start} * 1000 + 2999 * 40;
    ASSERT_EQ(CutRecordingToFile(Wide(source), Wide(target), options), ExportResult::Done);
    const ReadBack fromLast = ReadRecording(target);
    EXPECT_TRUE(fromLast.complete);
    inRange = 0;
    for (const WrittenFrame& f : whole.frames)
        inRange += f.timeStamp >= 2999 * 40 && f.timeStamp <= 121000;
    EXPECT_EQ(fromLast.frames.size(), inRange);
    ASSERT_FALSE(fromLast.frames.empty());
    EXPECT_FALSE(fromLast.frames.front().audio);
    // The late sound of 119920 would get the stamp 119920 - 119960, which wraps to more than four
    // billion in 32 bits; the limit of 1040 catches it anywhere in the cut.
    for (const WrittenFrame& f : fromLast.frames) EXPECT_LE(f.timeStamp, 121000u - 2999 * 40);
}

// One damaged recording of the robustness table, and what its cut must answer where a user
// knows: unset, a read failure or a Done cut that reads back whole as one run of the
// recording's frames.
struct DamagedCut {
    std::string name;
    std::int64_t base = 0;
    std::int64_t fromMs = damagedcut::kWhole;  // from the start time in the recording's header
    std::int64_t toMs = damagedcut::kWhole;
    std::function<bool(const std::string& path)> write;
    std::optional<ExportResult> expected;
    std::optional<std::uint32_t> firstKeyStamp;  // the output's first frame: this key frame
};

// Leaves both expectations unset; a row with a known answer gets them through cuts.back() after it
// is added.
DamagedCut Row(const std::string& name, std::int64_t base, std::int64_t fromMs, std::int64_t toMs,
               std::function<bool(const std::string&)> write) {
    DamagedCut row;
    row.name = name;
    row.base = base;
    row.fromMs = fromMs;
    row.toMs = toMs;
    row.write = std::move(write);
    return row;
}

// `frames` pictures at 25 a second in segments of ten, a key frame every twelfth, and their
// sound.
RecordingSpec TenPictureSegments(int frames) {
    RecordingSpec spec;
    spec.width = 48;
    spec.height = 32;
    // With fifty pictures the key frames are 0, 12, 24, 36 and 48, at 0, 480, 960, 1440 and 1920
    // ms; only the first segment opens on one.
    spec.keyInterval = 12;
    spec.videoFrames = frames;
    spec.videoFramesPerSegment = 10;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, frames);
    return spec;
}

std::vector<DamagedCut> DamagedCuts() {
    std::vector<DamagedCut> cuts;
    for (const damagedcut::DamagedRecording& c : damagedcut::kDamagedRecordings) {
        cuts.push_back(Row(c.name, c.base, c.fromMs, c.toMs, [c](const std::string& path) {
            const QByteArray bytes = QByteArray::fromBase64(c.base64);
            // The bytes before `base` have to be filler of 0xA5 and the recording has to follow
            // them; otherwise the row's data and offset do not belong together.
            if (bytes.size() <= c.base ||
                bytes.left(int(c.base)) != QByteArray(int(c.base), char(0xA5)))
                return false;
            // The stream is a temporary, so the file is closed at the end of this statement,
            // before it is read.
            std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
            return true;
        }));
    }

    // Segment 3 holds stamps 1200 to 1560, its header's first stamp lost its top byte; the
    // key frames at 960 and 1440 lie either side of that header.
    const RecordingSpec fifty = TenPictureSegments(50);
    // 0x4B0 is 1200; with 0xF7 as its top byte the stamp reads as more than four billion. Going by
    // the header alone, a search for 1500 would pass this segment over and settle on the key frame
    // at 960 instead of 1440.
    cuts.push_back(Row(
        "segment header with a wrong first stamp", 0, 1500, 9000, [fifty](const std::string& path) {
            return fixtures::WriteRecordingWithSegmentFirstStamp(path, fifty, 3, 0xF70004B0);
        }));
    cuts.back().expected = ExportResult::Done;
    cuts.back().firstKeyStamp = 1440;

    // Three segments listed, the file ends after the first, whose pictures (0 to 360 ms)
    // continue a recording before it: none is a key frame, so the range's may be in the rest.
    RecordingSpec thirty = TenPictureSegments(30);
    thirty.videoFrameType = [](int index, bool key) -> std::uint8_t {
        // Picture 0 is stored as no key frame. Pictures 12 and 24 are key frames, but lie in the
        // two segments that are left out.
        return key && index >= 10 ? 3 : 1;
    };
    cuts.push_back(Row("segments listed but missing, no key frame read", 0, 100, 900,
                       [thirty](const std::string& path) {
                           return fixtures::WriteRecordingEndingAfterSegment(path, thirty, 0);
                       }));
    // Pictures from 120 to 360 ms are in the range, yet no key frame to begin from was read, so
    // NothingInRange would claim more than is known.
    cuts.back().expected = ExportResult::ReadFailed;
    return cuts;
}

// Damaged recordings, found by fuzzing or as a card leaves them: each cut gives what the
// recording holds or fails as a read of it, and the AVI export of the same range gives the
// same answer and the same pictures.
TEST(RecordingCut, ADamagedRecordingNeverGivesADamagedCut) {
    for (const DamagedCut& c : DamagedCuts()) {
        SCOPED_TRACE(c.name);
        const std::string source = fixtures::TestFilePath("damaged.qbv");
        ASSERT_TRUE(c.write(source));
        const ReadBack whole = ReadRecording(source, c.base);
        // Only the opening is required here, as a damaged recording may well end before its counts
        // are met.
        ASSERT_TRUE(whole.opened);
        const std::uint64_t t = std::uint64_t{whole.startTime} * 1000;
        RecordingCutOptions options;
        options.base = c.base;
        if (c.fromMs != damagedcut::kWhole) options.fromMs = t + std::uint64_t(c.fromMs);
        if (c.toMs != damagedcut::kWhole) options.toMs = t + std::uint64_t(c.toMs);
        const std::string target = fixtures::TestFilePath("damaged_cut_out.qbv");
        fs::remove(target);
        const ExportResult result = CutRecordingToFile(Wide(source), Wide(target), options);
        AviExportOptions avi;
        avi.base = options.base;
        avi.fromMs = options.fromMs;
        avi.toMs = options.toMs;
        const std::string aviTarget = fixtures::TestFilePath("damaged_cut_out.avi");
        fs::remove(aviTarget);
        EXPECT_EQ(int(ExportRecordingToAvi(Wide(source), Wide(aviTarget), avi)), int(result));
        if (c.expected) {
            EXPECT_EQ(int(result), int(*c.expected));
        }
        // A row may end in one of two ways only: a read failure, which leaves nothing to compare,
        // or Done, which the checks below take further.
        if (result == ExportResult::ReadFailed) {
            std::printf("%s: read failure\n", c.name.c_str());
            continue;
        }
        ASSERT_EQ(result, ExportResult::Done);
        const ReadBack cut = ReadRecording(target);
        ASSERT_TRUE(cut.opened);
        EXPECT_TRUE(cut.complete);
        // The cut's stamps begin at 0, so the place of the run is what tells which source frame it
        // began on.
        const std::size_t at = RunAt(cut.frames, whole.frames);
        ASSERT_NE(at, std::string::npos) << cut.frames.size() << " frames";
        const WrittenFrame& first = whole.frames[at];
        std::printf("%s: done, first frame %s at %u ms, type %d\n", c.name.c_str(),
                    first.audio ? "sound" : "picture", first.timeStamp, first.frameType);
        if (c.firstKeyStamp) {
            EXPECT_FALSE(first.audio);
            EXPECT_TRUE(custommp4::IsKeyFrameType(first.frameType));
            EXPECT_EQ(first.timeStamp, *c.firstKeyStamp);
        }
        const testavi::Avi written = testavi::ReadAvi(aviTarget);
        const testavi::Stream* pictures = written.Find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(pictures, nullptr);
        std::vector<std::vector<std::uint8_t>> cutPictures;
        for (const WrittenFrame& f : cut.frames)
            if (!f.audio) cutPictures.push_back(f.data);
        EXPECT_EQ(pictures->packets, cutPictures);
    }
}

}  // namespace
