// The search page's disk work on a slow recorder disk (the fault disk, every call taking
// 100-300 ms, as an old card or a share over a bad link): the UI thread's longest stall
// during one round of the drive watch and during one Search, with the work on the page's
// workers against the same work called on the UI thread (as the page ran it before).
//
//   ui_stall_ms   the longest gap between two ticks of a 5-ms timer on the UI thread
//
// It needs root (a mount namespace of its own), /dev/fuse and kv_fault_disk built beside it:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_search_disk_stall
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/qt_bench_main.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_results.h"
#include "platform/user_prompts.h"
#include "shell/drive_probe.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/shell/idle_main_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 12;

// The slow card, named in KORVANE_RECORDER_ROOTS; made once.
struct SlowCard {
    fixtures::TempFolder base;
    std::unique_ptr<fixtures::TestMounts> mounts;
    std::unique_ptr<fixtures::FaultDisk> disk;
    std::string card;
    std::string why;

    SlowCard() {
        mounts = std::make_unique<fixtures::TestMounts>();
        if (!mounts->Ready()) {
            why = "no mount namespace of its own (needs root)";
            return;
        }
        const std::string source = base.File("source");
        card = base.File("card");
        fs::create_directories(source);
        fs::create_directories(card);
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kRows;
        const std::uint32_t start = player_test::RecorderNow() - 7200;
        for (int i = 0; i < kRows; ++i)
            spec.recordings.push_back(
                player_test::CounterRecording(std::uint32_t(i), std::uint8_t(1 + i % 4),
                                              start + std::uint32_t(i) * 60, 2, 0, 176, 144));
        fixtures::WriteRecorderDisk(source, spec);
        disk = std::make_unique<fixtures::FaultDisk>(*mounts, source, card);
        if (!disk->Mounted()) {
            why = disk->Why();
            disk.reset();
            return;
        }
        ::setenv("KORVANE_RECORDER_ROOTS", card.c_str(), 1);
        disk->Slow(100, 300);
    }
};

SlowCard& Card() {
    static SlowCard card;
    return card;
}

// The longest gap between ticks of a 5-ms timer on the UI thread while `work` runs on it
// (a blocking call, or a wait that goes on dispatching events), in ms.
template <typename Work>
double LongestStall(Work work) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start(5);
    QCoreApplication::processEvents();
    last = clock.elapsed();
    work();
    // The first tick after a blocking call ends the gap it made.
    QEventLoop settle;
    QTimer::singleShot(20, &settle, &QEventLoop::quit);
    settle.exec();
    return double(longest);
}

// Dispatches events until `done`, looked at every 5 ms.
template <typename Done>
void DispatchUntil(Done done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    if (!done()) loop.exec();
}

bool Ready(benchmark::State& state) {
    if (Card().disk) return true;
    state.SkipWithError(Card().why.c_str());
    return false;
}

void Report(benchmark::State& state, double longest) {
    state.counters["ui_stall_ms"] = longest;
}

// The page answering the prompt layer with OK, on a host with the real drive list.
struct Page {
    Page() {
        platform::SetPromptResponder([](const platform::PromptRequest&) {
            platform::PromptReply reply;
            reply.answer = platform::kAnswerOk;
            return reply;
        });
        g_maxChannels = 4;
        host.DetectRecorderDrives();
    }
    ~Page() { platform::SetPromptResponder(nullptr); }
    DriveListHost host;  // the main dialog as the page sees it: the real drive list
    CSearchDlg dialog;
};

// One round of the drive watch: on the watch's worker, the page taking its round by a message.
void BM_DriveWatchRoundOnWorker(benchmark::State& state) {
    if (!Ready(state)) return;
    Page page;
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, LongestStall([&] {
                               page.dialog.DriveWatchTick();
                               DispatchUntil([&] { return !page.dialog.DriveWatchRoundPending(); });
                           }));
    }
    Report(state, longest);
}

// The same round's work on the UI thread: the drives, their identities and which are
// recorder disks.
void BM_DriveWatchRoundOnUiThread(benchmark::State& state) {
    if (!Ready(state)) return;
    DriveProber prober;
    double longest = 0;
    for (auto _ : state) {
        longest =
            std::max(longest, LongestStall([&] { benchmark::DoNotOptimize(prober.Round(true)); }));
    }
    Report(state, longest);
}

// Search: the probe and the index search on the page's workers, the window going on.
void BM_SearchOnWorker(benchmark::State& state) {
    if (!Ready(state)) return;
    Page page;
    double longest = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        longest = std::max(longest, LongestStall([&] { page.dialog.OnSearch(); }));
        rows = page.dialog.Rows().size();
    }
    Report(state, longest);
    state.counters["rows"] = double(rows);
}

// The same search's work on the UI thread: the probe, then the index search of the disks.
void BM_SearchOnUiThread(benchmark::State& state) {
    if (!Ready(state)) return;
    double longest = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        longest = std::max(longest, LongestStall([&] {
                               std::vector<std::string> roots;
                               for (const RecorderDrive& d : ProbeRecorderDrives())
                                   roots.push_back(d.rootUtf8);
                               index_query q{};
                               q.channel_mask = 0xFF;
                               q.event_mask = 0x0F;
                               q.start = 0;
                               q.end = 0xFFFFFFFFu;
                               q.lock_filter = 2;
                               rows = SearchRecorderDisks(roots, &q).taken.records.size();
                           }));
    }
    Report(state, longest);
    state.counters["rows"] = double(rows);
}

BENCHMARK(BM_DriveWatchRoundOnWorker)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DriveWatchRoundOnUiThread)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchOnWorker)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchOnUiThread)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
