// Nine renderers, each fed 704 x 576 pictures at 25 frames per second from its own worker
// into its own video pane of a 3 x 3 grid, with two lines of on-screen text per frame; the
// UI thread paints the panes meanwhile. Reports the CPU time the whole process spends per
// second of picture (1.0 = one core busy).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/qt_bench_main.h"
#include "media/video/ddraw_render.h"
#include "platform/surface/video_pane.h"
#include "playback/context/play_channel.h"
#include "playback/osd/draw_osd_text.h"
#include "tests/fixtures/h264_encoder.h"

namespace {

constexpr int kPanes = 9, kWidth = 704, kHeight = 576, kFps = 25;

double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void DrawTwoLines(HDC dc, void*) {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(20);
        return f;
    }();
    QPainter& painter = dc->Painter();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(16, 30, "2026-12-15 12:00:00  CH1");
    painter.drawText(16, 60, "N 31.2304 E 121.4737  62 km/h");
}

struct Yv12 {
    std::vector<uint8_t> data;  // luma, Cr, Cb
    const uint8_t* Y() const { return data.data(); }
    const uint8_t* Cr() const { return Y() + kWidth * kHeight; }
    const uint8_t* Cb() const { return Cr() + kWidth * kHeight / 4; }
};

std::vector<Yv12> MakePictures() {
    std::vector<Yv12> pics;
    const size_t luma = size_t(kWidth) * kHeight, quarter = luma / 4;
    for (int i = 0; i < kFps; ++i) {
        auto i420 = fixtures::MakeTestPicture(kWidth, kHeight, i);
        Yv12 p{std::vector<uint8_t>(i420)};
        std::copy_n(i420.begin() + luma + quarter, quarter, p.data.begin() + luma);
        std::copy_n(i420.begin() + luma, quarter, p.data.begin() + luma + quarter);
        pics.push_back(std::move(p));
    }
    return pics;
}

struct Grid {
    QWidget window;
    std::vector<platform::VideoPane*> panes;
    std::vector<std::unique_ptr<CDDrawRender>> renderers;

    Grid() {
        window.setGeometry(0, 0, 1920, 1080);
        for (int i = 0; i < kPanes; ++i) {
            auto* pane = new platform::VideoPane(&window);
            pane->setGeometry((i % 3) * 640, (i / 3) * 360, 640, 360);
            panes.push_back(pane);
        }
        window.show();
        QApplication::processEvents();
        for (auto* pane : panes) {
            auto r = std::make_unique<CDDrawRender>();
            r->Create(RENDER_YV12, pane, kWidth, kHeight);
            r->SetDrawCallback(DrawTwoLines, nullptr);
            renderers.push_back(std::move(r));
        }
    }
};

// One second of picture for all nine panes, paced at the frame rate.
void PlayOneSecond(Grid& grid, const std::vector<Yv12>& pics, int aspect) {
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < kPanes; ++p) {
        workers.emplace_back([&, p] {
            for (int f = 0; f < kFps; ++f) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 / kFps * f));
                const Yv12& pic = pics[(f + p) % pics.size()];
                grid.renderers[p]->DisplayFrame(pic.Y(), pic.Cr(), pic.Cb(), kWidth, kHeight,
                                                aspect);
            }
            ++finished;
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);  // wakes the loop
        });
    }
    while (finished < kPanes) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (auto& w : workers) w.join();
    QApplication::processEvents();
}

void BM_NineRenderers25Fps(benchmark::State& state) {
    Grid grid;
    const auto pics = MakePictures();
    const int aspect = state.range(0);
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        PlayOneSecond(grid, pics, aspect);
        cpu += ProcessCpuSeconds() - before;
    }
    state.counters["cpu_s_per_picture_s"] = cpu / state.iterations();
    state.SetLabel(aspect == 1 ? "fit 4:3" : "fill");
}
BENCHMARK(BM_NineRenderers25Fps)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The worker's share alone: one renderer drawing as fast as it can (UI paints excluded).
void BM_DisplayFrame704x576(benchmark::State& state) {
    Grid grid;
    const auto pics = MakePictures();
    int f = 0;
    for (auto _ : state) {
        const Yv12& pic = pics[f++ % pics.size()];
        benchmark::DoNotOptimize(
            grid.renderers[0]->DisplayFrame(pic.Y(), pic.Cr(), pic.Cb(), kWidth, kHeight, 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayFrame704x576)->Unit(benchmark::kMicrosecond);

// The same with the player's on-screen texts over each picture: speed, position and the G-sensor
// values copied from their ready bands, against no drawing callback at all.
void BM_DisplayFrameWithTexts(benchmark::State& state) {
    Grid grid;
    const auto pics = MakePictures();
    static const bool made = CreatePlayChannels();
    benchmark::DoNotOptimize(made);
    PlayChannel& pane = *g_playChannels[0];
    {
        std::lock_guard<std::mutex> hold(pane.textLock);
        const char* const texts[] = {"Speed:62.000 km/h",
                                     "Latitude N:31.230400",
                                     "Longitude E:121.473700",
                                     "x:0.12",
                                     "y:-0.03",
                                     "z:0.98"};
        for (int n = 0; n < 6; ++n) pane.texts[n] = {true, kWidth - 150, 60 + 30 * n, texts[n]};
    }
    OsdOverlay overlay(pane);
    CDDrawRender& renderer = *grid.renderers[0];
    if (state.range(0))
        renderer.SetDrawCallback(&DrawOsdText, &overlay);
    else
        renderer.SetDrawCallback(nullptr, nullptr);
    int f = 0;
    for (auto _ : state) {
        const Yv12& pic = pics[f++ % pics.size()];
        benchmark::DoNotOptimize(
            renderer.DisplayFrame(pic.Y(), pic.Cr(), pic.Cb(), kWidth, kHeight, 1));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "six texts" : "no texts");
    renderer.SetDrawCallback(nullptr, nullptr);
}
BENCHMARK(BM_DisplayFrameWithTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Under an X server (xvfb-run -s "-screen 0 1920x1080x24") all nine panes are on the
    // primary screen; the offscreen platform's small screen would send most to the GDI path.
    return RunQtBenchmarks(argc, argv);
}
