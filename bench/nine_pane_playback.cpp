// Nine 704 x 576, 25 fps recordings with private data and G.726 voice, played by the real
// video and audio workers in a 3 x 3 grid of video panes for a minute, one pane heard, against
// a baseline in the same run: nine one-thread libavcodec decoders with libswscale conversion
// to BGRA, paced at 25 fps. Reports per pane the pictures presented and their lateness, the
// gaps in the sound the heard pane wrote (SDL's disk driver), and the process CPU time per
// second of both (1.0 = one core busy) with their ratio.
//
// Run under an X server: xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_nine_pane_playback
// KV_BENCH_SECONDS shortens the recordings (default 60).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "media/stream/sei_private_data.h"
#include "platform/program_dir.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/workers/pane_runner.h"
#include "playback/workers/play_clock.h"
#include "playback/workers/play_observer.h"
#include "playback/workers/player_panel_link.h"
#include "shell/private_messages.h"
#include "tests/fixtures/h264_encoder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/sei_builder.h"
#include "tests/fixtures/voice_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kPanes = 9, kWidth = 704, kHeight = 576, kFps = 25, kRate = 8000;
constexpr int kHeardPane = 0;

int PlaySeconds() {
    const char* text = std::getenv("KV_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

double SecondsSince(std::int64_t us) {
    return (PlayClockUs() - us) / 1e6;
}

double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Four seconds of encoded pictures, used in turn by every recording.
const std::vector<fixtures::EncodedFrame>& Pictures() {
    static const std::vector<fixtures::EncodedFrame> frames = [] {
        fixtures::H264Settings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.qp = 28;
        return fixtures::EncodeTestSequence(settings, 100);
    }();
    return frames;
}

struct Recordings {
    std::vector<RecordingEntry> entries;
    ~Recordings() {
        for (const RecordingEntry& e : entries) std::remove(e.path.c_str());
    }
};

const Recordings& NineRecordings() {
    static const Recordings recordings = [] {
        Recordings made;
        for (int pane = 0; pane < kPanes; ++pane) {
            fixtures::RecordingSpec spec;
            spec.width = kWidth;
            spec.height = kHeight;
            spec.videoFrames = PlaySeconds() * kFps;
            spec.channel = static_cast<std::uint16_t>(pane);
            fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, spec.videoFrames);
            spec.videoFilter = [](int index, std::vector<std::uint8_t> frame) {
                const fixtures::Bytes payload = fixtures::ItemListPayload(
                    {{kSeiRmcSentence, fixtures::ToBytes(fixtures::RmcSentence(index))}});
                return fixtures::WithSeiUnit(frame, fixtures::SeiUnit(payload));
            };
            RecordingEntry entry;
            entry.path = fixtures::TestFilePath("bench_nine_pane_" + std::to_string(pane) + ".qbv");
            if (!fixtures::WriteRecordingFrames(entry.path, spec, Pictures())) std::abort();
            entry.result.start = spec.startTime;
            entry.result.end = spec.startTime + PlaySeconds();
            entry.channel = pane;
            made.entries.push_back(entry);
        }
        return made;
    }();
    return recordings;
}

// The baseline: what nine panes need at the least, decoding and colour conversion at 25 fps.
void DecodeAndConvertPaced(const std::vector<fixtures::EncodedFrame>& frames, int count,
                           std::chrono::steady_clock::time_point start) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> bgra(std::size_t(kWidth) * kHeight * 4);
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 * i / kFps));
        const auto& unit = frames[i % frames.size()].data;
        av_new_packet(packet, static_cast<int>(unit.size()));
        std::copy(unit.begin(), unit.end(), packet->data);
        avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
            std::uint8_t* planes[1] = {bgra.data()};
            const int strides[1] = {frame->width * 4};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        }
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

double g_baselineCpuPerSecond = 0;

void BM_BaselineNineDecoders(benchmark::State& state) {
    const int seconds = std::min(PlaySeconds(), 20);
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < kPanes; ++p)
            threads.emplace_back(DecodeAndConvertPaced, std::cref(Pictures()), seconds * kFps,
                                 start);
        for (std::thread& t : threads) t.join();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_baselineCpuPerSecond = (ProcessCpuSeconds() - before) / wall;
    }
    state.counters["cpu_per_s"] = g_baselineCpuPerSecond;
}
BENCHMARK(BM_BaselineNineDecoders)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// What the workers did, per pane.
struct PaneSeen {
    std::vector<double> latenessMs;  // of every new picture
};

std::mutex g_seenLock;
std::vector<PaneSeen> g_seen(kPanes);

void OnPicture(const PresentedPicture& picture) {
    if (picture.redraw || picture.pane < 0 || picture.pane >= kPanes) return;
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen[picture.pane].latenessMs.push_back((picture.shownUs - picture.dueUs) / 1000.0);
}

// The heard pane's pushes of sound.
std::vector<PushedSound> g_sounds;

void OnSound(const PushedSound& sound) {
    if (sound.pane != kHeardPane) return;
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_sounds.push_back(sound);
}

std::size_t SoundsPushed() {
    std::lock_guard<std::mutex> hold(g_seenLock);
    return g_sounds.size();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * (values.size() - 1)));
    return values[at];
}

// Silent runs of more than 40 ms in the written sound, after its first `skipSeconds`.
int SoundGaps(const std::string& path, double skipSeconds) {
    const std::vector<std::int16_t> samples = fixtures::ReadPcm16File(path);
    std::size_t first = 0, last = samples.size();
    while (first < last && samples[first] == 0) ++first;
    while (last > first && samples[last - 1] == 0) --last;
    int gaps = 0;
    std::size_t run = 0;
    for (std::size_t i = first + std::size_t(skipSeconds * kRate); i < last; ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        if (run == kRate / 25 + 1) ++gaps;
    }
    return gaps;
}

void BM_NinePanesRealWorkers(benchmark::State& state) {
    const Recordings& recordings = NineRecordings();
    CreatePlayChannels();
    QWidget host;
    host.resize(1920, 1040);
    g_videoGrid.Create(&host);
    g_videoGrid.Window()->setGeometry(0, 0, 1920, 1040);
    g_videoGrid.SetLayout(9);
    host.show();
    QApplication::processEvents();
    QWidget receiver;
    std::atomic<int> ended{0};
    platform::SetMessageHandler(&receiver, [&](UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_PLAY_POSITION) TakePlayPosition(lParam);
        if (message == WM_PLAY_ENDED) ++ended;
        return LRESULT{1};
    });
    g_playerPanelLink.window = &receiver;
    SetPlayObservers(&OnPicture, &OnSound);
    QTimer wake;  // the UI loop below sleeps between events; this bounds its sleep
    wake.start(100);

    const int seconds = PlaySeconds();
    double cpuPerSecond = 0, wall = 0;
    for (auto _ : state) {
        ended = 0;
        const double before = ProcessCpuSeconds();
        const std::int64_t start = PlayClockUs();
        // The heard pane first, so that it owns the one sound output of SDL's disk driver.
        StartPanePlay(kHeardPane, recordings.entries[kHeardPane], true);
        while (SoundsPushed() == 0 && SecondsSince(start) < 5)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int pane = 0; pane < kPanes; ++pane)
            if (pane != kHeardPane) StartPanePlay(pane, recordings.entries[pane], true);
        // As a click on it does: this pane heard, the others held.
        for (int pane = 0; pane < kPanes; ++pane)
            g_playChannels[pane]->audioHold = pane == kHeardPane ? 0 : 1;
        while (ended < kPanes && SecondsSince(start) < seconds + 15)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wall = SecondsSince(start);
        cpuPerSecond = (ProcessCpuSeconds() - before) / wall;
        StopAllPanePlay();
    }
    SetPlayObservers(nullptr, nullptr);
    g_playerPanelLink.window = nullptr;
    platform::RemoveMessageHandler(&receiver);

    const double expected = seconds * kFps;
    double worstPresented = 1, worstP99 = 0;
    std::lock_guard<std::mutex> hold(g_seenLock);
    for (int pane = 0; pane < kPanes; ++pane) {
        const PaneSeen& seen = g_seen[pane];
        const double presented = seen.latenessMs.size() / expected;
        const double p99 = Percentile(seen.latenessMs, 0.99);
        worstPresented = std::min(worstPresented, presented);
        worstP99 = std::max(worstP99, p99);
        state.counters["pane" + std::to_string(pane) + "_presented_pct"] = presented * 100;
        state.counters["pane" + std::to_string(pane) + "_late_p99_ms"] = p99;
    }
    // Where the heard pane's sound did not follow on: blocks dropped or sought again, and the
    // longest time between two pushes.
    int jumps = 0;
    double longestPause = 0;
    for (std::size_t i = 1; i < g_sounds.size(); ++i) {
        if (g_sounds[i].stamp != g_sounds[i - 1].stamp + g_sounds[i - 1].duration) ++jumps;
        longestPause =
            std::max(longestPause, (g_sounds[i].pushedUs - g_sounds[i - 1].pushedUs) / 1000.0);
    }
    state.counters["sound_jumps"] = jumps;
    state.counters["sound_longest_push_pause_ms"] = longestPause;
    state.counters["worst_presented_pct"] = worstPresented * 100;
    state.counters["worst_late_p99_ms"] = worstP99;
    state.counters["sound_gaps"] =
        SoundGaps(std::getenv("SDL_DISKAUDIOFILE"), 5.0 /* the heard pane's start */);
    state.counters["cpu_per_s"] = cpuPerSecond;
    state.counters["wall_s"] = wall;
    if (g_baselineCpuPerSecond > 0)
        state.counters["cpu_vs_baseline"] = cpuPerSecond / g_baselineCpuPerSecond;
}
BENCHMARK(BM_NinePanesRealWorkers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string sound = platform::TempFilePathUtf8("bench_nine_pane_sound.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);  // --help: the usage, and the end
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(sound.c_str());
    return 0;
}
