// ctest: realtime
// A pane's sound heard with its picture while SDL's disk output plays a few per cent slower,
// and then faster, than the monotonic clock: a recording whose voice is a tone burst at every
// whole second, the pictures as the pane was given them, and the moments the bursts reach
// the output's file. One run: from the start on the slow output, a seek, Pause and Play onto
// the fast output, x 4 and back to x 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/program_dir.h"
#include "platform/sdl_audio.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;
constexpr int kRate = 8000;
constexpr int kSeconds = 116;
constexpr int kBurstMs = 100;
// Samples the output takes per buffer at 8 kHz (platform/sdl_audio.cpp).
constexpr int kDeviceBuffer = 256;
// One buffer is 32 ms: 33 ms between buffers plays about 3 % slow, 30 ms about 6 % fast.
constexpr const char* kSlowDelayMs = "33";
constexpr const char* kFastDelayMs = "30";

// Silence with a 1 kHz burst at the start of every whole second.
std::vector<std::int16_t> BurstSignal(int seconds) {
    std::vector<std::int16_t> pcm(std::size_t(seconds) * kRate, 0);
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < kRate * kBurstMs / 1000; ++i)
            pcm[std::size_t(s) * kRate + i] =
                static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 1000 * i / kRate));
    return pcm;
}

RecordingEntry MakeBurstRecording() {
    RecordingShape shape;
    shape.seconds = kSeconds;
    shape.voice = false;
    shape.gps = false;
    fixtures::RecordingSpec spec = SpecOf(shape);
    fixtures::SetRecordingAudioOf(&spec, fixtures::RecordingAudio::G726, BurstSignal(kSeconds));
    fixtures::H264Settings settings;
    settings.width = shape.width;
    settings.height = shape.height;
    settings.keyInterval = shape.keyInterval;
    settings.qp = shape.qp;
    const std::string path = fixtures::TestFilePath("play_lip_sync.qbv");
    RemoveAtExit(path);
    EXPECT_TRUE(fixtures::WriteRecordingFrames(
        path, spec, fixtures::EncodeTestSequence(settings, shape.distinct)));
    RecordingEntry entry;
    entry.path = path;
    entry.result.start = spec.startTime;
    entry.result.end = spec.startTime + kSeconds;
    entry.channel = 0;
    entry.busNumber = L"B1234_01";
    return entry;
}

// What the disk output wrote, read as it grows. Its file is written through a stdio buffer,
// so it grows in whole buffers of the C library; the moment each grows is kept. A device
// opened again starts the file anew: a new segment.
class DiskSoundTap {
  public:
    struct Segment {
        std::vector<std::int16_t> samples;
        // (samples in the file, clock) each time it grew by whole library buffers.
        std::vector<std::pair<std::size_t, std::int64_t>> grown;
    };

    explicit DiskSoundTap(std::string path) : path_(std::move(path)) {
        segments_.emplace_back();
        thread_ = std::thread([this] { Run(); });
    }
    ~DiskSoundTap() {
        quit_ = true;
        thread_.join();
    }
    // The device was closed: what it writes next is a new segment.
    void NextSegment() {
        std::lock_guard<std::mutex> hold(lock_);
        nextSegment_ = true;
    }
    std::vector<Segment> Segments() {
        std::lock_guard<std::mutex> hold(lock_);
        return segments_;
    }

  private:
    void Run() {
        std::size_t read = 0;
        while (!quit_) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            struct stat st {};
            if (stat(path_.c_str(), &st) != 0) continue;
            const std::int64_t now = PlayClockUs();
            const auto size = static_cast<std::size_t>(st.st_size);
            std::lock_guard<std::mutex> hold(lock_);
            if (nextSegment_ && size < read) {
                nextSegment_ = false;
                read = 0;
                segments_.emplace_back();
            }
            if (size <= read) continue;
            std::ifstream in(path_, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(read));
            std::vector<char> bytes(size - read);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            const auto got = static_cast<std::size_t>(in.gcount()) / 2 * 2;
            Segment& s = segments_.back();
            for (std::size_t i = 0; i + 1 < got; i += 2)
                s.samples.push_back(
                    static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                              (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
            read += got;
            const auto grain = static_cast<std::size_t>(st.st_blksize > 0 ? st.st_blksize : 4096);
            // The last flush at a close is not a moment of playing.
            if (read % grain == 0) s.grown.emplace_back(s.samples.size(), now);
        }
    }

    const std::string path_;
    std::mutex lock_;
    std::vector<Segment> segments_;
    bool nextSegment_ = false;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// When sample `index` of the segment was heard: the output plays each buffer over its own
// time after it took it, and the file grew when the buffer that ends the growth was written.
double HeardUs(const DiskSoundTap::Segment& seg, double index) {
    const auto& g = seg.grown;
    const auto at = [&](std::size_t i) { return double(g[i].first) - kDeviceBuffer; };
    if (g.size() < 2) return 0;
    std::size_t i = 1;
    while (i + 1 < g.size() && at(i) < index) ++i;
    const double slope = (g[i].second - g[i - 1].second) / (at(i) - at(i - 1));
    return g[i - 1].second + (index - at(i - 1)) * slope;
}

// The output's pace against the clock: samples played per second over the segment / rate.
double PaceOf(const DiskSoundTap::Segment& seg) {
    const auto& g = seg.grown;
    if (g.size() < 2) return 0;
    return (g.back().first - g.front().first) / ((g.back().second - g.front().second) / 1e6) /
           kRate;
}

struct Burst {
    double heardUs;
    std::uint32_t second;  // the recording's second it belongs to
    double behindMs;       // picture - sound: how far the picture was past it when heard
};

// The bursts of a segment against the pictures shown.
std::vector<Burst> BurstsOf(const DiskSoundTap::Segment& seg,
                            const std::vector<PresentedPicture>& pictures) {
    std::vector<Burst> out;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < seg.samples.size(); ++i) {
        if (std::abs(seg.samples[i]) < 3000) {
            ++quiet;
            continue;
        }
        const bool onset = quiet > kRate / 2;
        quiet = 0;
        if (!onset) continue;
        const double heard = HeardUs(seg, double(i));
        // The picture on show then, followed at the pane's normal pace.
        const PresentedPicture* shown = nullptr;
        for (const PresentedPicture& p : pictures)
            if (p.shownUs <= heard) shown = &p;
        if (!shown || heard - shown->shownUs > 200000) continue;
        const double pictureMs = shown->stamp + (heard - shown->shownUs) / 1000.0;
        const auto second = static_cast<std::uint32_t>(std::lround(pictureMs / 1000));
        out.push_back({heard, second, pictureMs - second * 1000.0});
    }
    return out;
}

// A stretch of play at x 1 between two moments of the clock.
struct Stretch {
    const char* name;
    std::int64_t fromUs, toUs;
};

// The line through the offsets of the bursts over time, and the largest.
struct Fit {
    double startMs = 0, slopeMsPerS = 0, largestMs = 0;
    std::size_t bursts = 0;
};

Fit FitOf(const std::vector<Burst>& bursts) {
    Fit f;
    f.bursts = bursts.size();
    if (bursts.size() < 2) return f;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double t0 = bursts.front().heardUs;
    for (const Burst& b : bursts) {
        const double x = (b.heardUs - t0) / 1e6;
        sx += x;
        sy += b.behindMs;
        sxx += x * x;
        sxy += x * b.behindMs;
        f.largestMs = std::max(f.largestMs, std::abs(b.behindMs));
    }
    const double n = double(bursts.size());
    f.slopeMsPerS = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    f.startMs = (sy - f.slopeMsPerS * sx) / n;
    return f;
}

TEST(PlayLipSync, EveryBurstWithItsPictureOnASlowAndAFastOutputThroughSeekPauseAndSpeed) {
    const std::string soundFile =
        platform::TempFilePathUtf8("play_lip_sync_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", kSlowDelayMs, 1);
    const RecordingEntry entry = MakeBurstRecording();
    const DWORD start = entry.result.start;
    PlayStage stage(1, QSize(368, 304));
    PlayChannel& pane = PaneOf(kPane);
    DiskSoundTap tap(soundFile);
    const auto reached = [&](std::uint32_t ms) {
        return PumpUntil([&] { return ShownFrom(pane, ms); }, 60s);
    };
    const auto silent = [&] {
        return PumpUntil([] { return platform::SdlAudioOutput::OpenCount() == 0; }, 10s);
    };
    std::vector<Stretch> stretches;

    // The slow output: from the start, then a click on the progress slider.
    std::int64_t from = PlayClockUs();
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(reached(21000));
    stretches.push_back({"slow, from the start", from, PlayClockUs()});
    from = PlayClockUs();
    RequestPaneSeek(kPane, start + 40);
    ASSERT_TRUE(reached(62000));
    stretches.push_back({"slow, after a seek", from, PlayClockUs()});

    // Pause, and Play onto the fast output.
    pane.playState = kPlayPaused;
    ASSERT_TRUE(silent());
    tap.NextSegment();
    setenv("SDL_DISKAUDIODELAY", kFastDelayMs, 1);
    from = PlayClockUs();
    pane.playState = kPlayPlaying;
    ASSERT_TRUE(reached(81000));
    stretches.push_back({"fast, after Pause / Play", from, PlayClockUs()});

    // x 4 and back to x 1, on at the slider's second as the panel does.
    pane.speedExponent = 2;
    ASSERT_TRUE(silent());
    tap.NextSegment();
    ASSERT_TRUE(reached(89000));
    from = PlayClockUs();
    pane.speedExponent = 0;
    RequestPaneSeek(kPane, start + pane.position / 1000);
    ASSERT_TRUE(reached(kSeconds * 1000 - 1500));
    stretches.push_back({"fast, after x 4 and back", from, PlayClockUs()});
    ASSERT_TRUE(StopPanePlay(kPane));

    const std::vector<PresentedPicture> pictures = stage.Pictures(kPane);
    const std::vector<DiskSoundTap::Segment> segments = tap.Segments();
    std::remove(soundFile.c_str());
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_LT(PaceOf(segments[0]), 0.99);
    EXPECT_GT(PaceOf(segments[1]), 1.01);
    EXPECT_GT(PaceOf(segments[2]), 1.01);

    std::vector<Burst> bursts;
    for (const auto& seg : segments)
        for (const Burst& b : BurstsOf(seg, pictures)) bursts.push_back(b);
    std::vector<Burst> slow, fast;
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.name);
        std::vector<Burst> in;
        for (const Burst& b : bursts)
            if (b.heardUs >= s.fromUs && b.heardUs < s.toUs) in.push_back(b);
        ASSERT_FALSE(in.empty());
        EXPECT_LT(std::abs(in.front().behindMs), 150.0)
            << "first burst, second " << in.front().second;
        for (const Burst& b : in) EXPECT_LT(std::abs(b.behindMs), 200.0) << "second " << b.second;
        // Every second shown at x 1 is heard, from the first burst on.
        for (std::size_t i = 1; i < in.size(); ++i)
            EXPECT_EQ(in[i].second, in[i - 1].second + 1) << "after second " << in[i - 1].second;
        (s.name[0] == 's' ? slow : fast)
            .insert((s.name[0] == 's' ? slow : fast).end(), in.begin(), in.end());
        const Fit f = FitOf(in);
        std::printf("%-26s first bursts %+6.1f %+6.1f %+6.1f ms\n", s.name, in[0].behindMs,
                    in.size() > 1 ? in[1].behindMs : 0.0, in.size() > 2 ? in[2].behindMs : 0.0);
        std::printf(
            "%-26s %3zu bursts from second %u: start %+6.1f ms, slope %+6.2f ms/s, largest %5.1f "
            "ms\n",
            s.name, f.bursts, in.front().second, f.startMs, f.slopeMsPerS, f.largestMs);
    }
    for (const auto* set : {&slow, &fast}) {
        const Fit f = FitOf(*set);
        std::printf(
            "%s output (pace %.3f): %zu bursts over %.1f s, start %+6.1f ms, slope %+6.2f ms/s, "
            "largest %5.1f ms\n",
            set == &slow ? "slow" : "fast", PaceOf(segments[set == &slow ? 0 : 1]), f.bursts,
            set->empty() ? 0.0 : (set->back().heardUs - set->front().heardUs) / 1e6, f.startMs,
            f.slopeMsPerS, f.largestMs);
    }
    EXPECT_GE(slow.size(), 40u);
    EXPECT_GE(fast.size(), 40u);
}

}  // namespace
