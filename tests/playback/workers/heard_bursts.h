// What a test hears of a pane: SDL's disk output read as it grows, the moments its sound
// was played, the tone bursts of a recording whose voice has one at every whole second, and
// how far the picture on show was past each burst when it was heard.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/program_dir.h"
#include "tests/playback/workers/play_stage.h"

namespace playtest {

constexpr int kBurstRate = 8000;
constexpr int kBurstMs = 100;
// Samples the output takes per buffer at 8 kHz (platform/sdl_audio.cpp).
constexpr int kDeviceBuffer = 256;

// Silence with a 1 kHz burst at the start of every whole second.
inline std::vector<std::int16_t> BurstSignal(int seconds) {
    std::vector<std::int16_t> pcm(std::size_t(seconds) * kBurstRate, 0);
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < kBurstRate * kBurstMs / 1000; ++i)
            pcm[std::size_t(s) * kBurstRate + i] =
                static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 1000 * i / kBurstRate));
    return pcm;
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
inline double HeardUs(const DiskSoundTap::Segment& seg, double index) {
    const auto& g = seg.grown;
    const auto at = [&](std::size_t i) { return double(g[i].first) - kDeviceBuffer; };
    if (g.size() < 2) return 0;
    std::size_t i = 1;
    while (i + 1 < g.size() && at(i) < index) ++i;
    const double slope = (g[i].second - g[i - 1].second) / (at(i) - at(i - 1));
    return g[i - 1].second + (index - at(i - 1)) * slope;
}

// The output's pace against the clock: samples played per second over the segment / rate.
inline double PaceOf(const DiskSoundTap::Segment& seg) {
    const auto& g = seg.grown;
    if (g.size() < 2) return 0;
    return (g.back().first - g.front().first) / ((g.back().second - g.front().second) / 1e6) /
           kBurstRate;
}

struct Burst {
    double heardUs;
    std::uint32_t second;      // the second it belongs to, from the origin given
    double behindMs;           // picture - sound: how far the picture was past it when heard
    bool pictureLate = false;  // measured against the clock: the picture lagged it
};

// Play by time: ms from the origin on the group's clock at a moment (us).
using ClockAt = std::function<double(double atUs)>;
// A picture further than this behind the group's clock is the pane catching up (after a seek,
// or on a busy machine): the sound, which keeps to the clock, is measured against the clock.
constexpr double kPictureLateMs = 80;

// The bursts of a segment against the pictures shown, by their recorder time; seconds from
// `originS` (since 1970).
inline std::vector<Burst> BurstsOf(const DiskSoundTap::Segment& seg,
                                   const std::vector<PresentedPicture>& pictures,
                                   std::uint32_t originS, const ClockAt& clockAt = nullptr) {
    std::vector<Burst> out;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < seg.samples.size(); ++i) {
        if (std::abs(seg.samples[i]) < 3000) {
            ++quiet;
            continue;
        }
        const bool onset = quiet > kBurstRate / 2;
        quiet = 0;
        if (!onset) continue;
        const double heard = HeardUs(seg, double(i));
        // The picture on show then, followed at the pane's normal pace.
        const PresentedPicture* shown = nullptr;
        for (const PresentedPicture& p : pictures)
            if (p.shownUs <= heard) shown = &p;
        if (!shown || heard - shown->shownUs > 200000) continue;
        double pictureMs = double(shown->recorderMs - std::int64_t{originS} * 1000) +
                           (heard - shown->shownUs) / 1000.0;
        const bool late = clockAt && clockAt(heard) - pictureMs > kPictureLateMs;
        if (late) pictureMs = clockAt(heard);
        const auto second = static_cast<std::uint32_t>(std::lround(pictureMs / 1000));
        out.push_back({heard, second, pictureMs - second * 1000.0, late});
    }
    return out;
}

// The line through the offsets of the bursts over time, and the largest.
struct Fit {
    double startMs = 0, slopeMsPerS = 0, largestMs = 0;
    std::size_t bursts = 0;
};

inline Fit FitOf(const std::vector<Burst>& bursts) {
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

// Sends the sound of this program to SDL's disk output, `delayMs` between its buffers; gives
// the file it writes.
inline std::string UseDiskSound(const std::string& name, const char* delayMs) {
    const std::string file =
        platform::TempFilePathUtf8(name + "_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", delayMs, 1);
    return file;
}

// The bursts heard in a stretch of play at x 1 [fromUs, toUs), checked: the first within
// 150 ms of its picture, every one within 200 ms, none missing; its figures printed.
inline std::vector<Burst> CheckStretch(const char* name, const std::vector<Burst>& bursts,
                                       std::int64_t fromUs, std::int64_t toUs) {
    SCOPED_TRACE(name);
    std::vector<Burst> in;
    for (const Burst& b : bursts)
        if (b.heardUs >= fromUs && b.heardUs < toUs) in.push_back(b);
    EXPECT_FALSE(in.empty());
    if (in.empty()) return in;
    EXPECT_LT(std::abs(in.front().behindMs), 150.0) << "first burst, second " << in.front().second;
    for (const Burst& b : in) EXPECT_LT(std::abs(b.behindMs), 200.0) << "second " << b.second;
    // Every second shown at x 1 is heard, from the first burst on.
    for (std::size_t i = 1; i < in.size(); ++i)
        EXPECT_EQ(in[i].second, in[i - 1].second + 1) << "after second " << in[i - 1].second;
    int late = 0;
    for (const Burst& b : in) late += b.pictureLate;
    const Fit f = FitOf(in);
    std::printf(
        "%-26s %3zu bursts from second %u, the first %+6.1f %+6.1f %+6.1f ms; start %+6.1f ms, "
        "slope %+6.2f ms/s, largest %5.1f ms%s\n",
        name, f.bursts, in.front().second, in[0].behindMs, in.size() > 1 ? in[1].behindMs : 0.0,
        in.size() > 2 ? in[2].behindMs : 0.0, f.startMs, f.slopeMsPerS, f.largestMs,
        late ? (" (" + std::to_string(late) + " against the clock: the picture late)").c_str()
             : "");
    return in;
}

}  // namespace playtest
