// Play by time again and again through the real driver and workers, with the memory the
// process holds after each round: play by time / Stop cycles (each plays a few seconds of an
// eight-channel disk), or whole passes over the disk at a speed, each told with where it ended
// (the clock, and per pane the last recorder time it showed) against the disk's end.
//
//   bench_time_play_memory [--cycles N] [--play-ms MS] [--passes N] [--exponent E]
//                          [--mixed N] [--disk FOLDER] [--channels C] [--minutes M] [--file-minutes
//                          F]
//                          [--size WxH] [--trace]
//
//   --cycles N        N play by time / Stop cycles (default 50 when no --passes is given)
//   --play-ms MS      how long each cycle plays (default 3000)
//   --mixed N         N rounds of mixed use: three times Play file (pane 0, 1 s) / Stop, one
//                     play by time / Stop, two searches of the disk's index
//   --passes N        N passes over the whole disk at 2 to the power E (--exponent, default 3)
//   --disk FOLDER     the disk to play; made there first when it holds no index (default: a
//                     temporary folder, removed at the end)
//   --channels C, --minutes M, --file-minutes F, --size WxH
//                     the disk made: C channels (default 8) of M minutes (default 8), one
//                     recording a minute, a recording file every F minutes (default 4), at
//                     W x H (default 352x288), 25 pictures a second with voice
//   --trace           the driver's starts, stops and offers with the group's clock, and each
//                     pane's holes (more than 2 s of recorder time between two pictures)
//
// Resident memory (VmRSS) is read from /proc/self/status after each round and after the
// sound outputs are released; "MB" is 2^20 bytes. Run under an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_time_play_memory --cycles 50
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "browse/search/time_play_driver.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/workers/group_timeline.h"
#include "playback/workers/pane_runner.h"
#include "playback/workers/play_clock.h"
#include "playback/workers/play_observer.h"
#include "playback/workers/player_panel_link.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

constexpr std::uint32_t kDiskStart = 1700000000;

struct Options {
    int cycles = -1;
    int playMs = 3000;
    int passes = 0;
    int mixed = 0;
    int exponent = 3;
    std::string disk;
    int channels = 8;
    int minutes = 8;
    int fileMinutes = 4;
    int width = 352;
    int height = 288;
    bool trace = false;
};

void Usage(std::FILE* to, const char* name) {
    std::fprintf(
        to,
        "usage: %s [--cycles N] [--play-ms MS] [--passes N] [--exponent E]\n"
        "          [--mixed N] [--disk FOLDER] [--channels C] [--minutes M] [--file-minutes F]\n"
        "          [--size WxH] [--trace]\n"
        "Plays by time through the real driver and workers and prints the resident\n"
        "memory after each play by time / Stop cycle (default 50 cycles of 3000 ms),\n"
        "or after each whole pass over the disk at 2^E (default E 3), with where the\n"
        "pass ended. The disk (default 8 channels, 8 minutes, a recording a minute, a\n"
        "file every 4 minutes, 352x288) is made in FOLDER when it holds no index.\n"
        "--mixed N: N rounds of 3 x Play file (1 s) / Stop, play by time / Stop and two\n"
        "searches of the index.\n"
        "--trace prints the driver's starts, stops and offers and each pane's holes\n"
        "(more than 2 s of recorder time between two pictures shown).\n",
        name);
}

bool ParseInt(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < -1000000 || v > 1000000) return false;
    *value = static_cast<int>(v);
    return true;
}

// 0 to go on, else the exit code.
int Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            Usage(stdout, argv[0]);
            return -1;
        }
        if (a == "--trace") {
            o->trace = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s wants a value, or is not an option\n", argv[0], a.c_str());
            Usage(stderr, argv[0]);
            return 2;
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--cycles")
            ok = ParseInt(v, &o->cycles) && o->cycles >= 0;
        else if (a == "--play-ms")
            ok = ParseInt(v, &o->playMs) && o->playMs > 0;
        else if (a == "--mixed")
            ok = ParseInt(v, &o->mixed) && o->mixed >= 0;
        else if (a == "--passes")
            ok = ParseInt(v, &o->passes) && o->passes >= 0;
        else if (a == "--exponent")
            ok = ParseInt(v, &o->exponent) && o->exponent >= 0 && o->exponent <= 5;
        else if (a == "--disk")
            o->disk = v;
        else if (a == "--channels")
            ok = ParseInt(v, &o->channels) && o->channels >= 1 && o->channels <= 8;
        else if (a == "--minutes")
            ok = ParseInt(v, &o->minutes) && o->minutes >= 1 && o->minutes <= 240;
        else if (a == "--file-minutes")
            ok = ParseInt(v, &o->fileMinutes) && o->fileMinutes >= 1;
        else if (a == "--size")
            ok = std::sscanf(v, "%dx%d", &o->width, &o->height) == 2 && o->width >= 16 &&
                 o->height >= 16 && o->width <= 1280 && o->height <= 1024;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s: bad option %s %s\n", argv[0], a.c_str(), v);
            return 2;
        }
    }
    if (o->cycles < 0) o->cycles = o->passes > 0 || o->mixed > 0 ? 0 : 50;
    return 0;
}

// The disk: one recording of a minute per channel and minute, a file every few minutes.
void MakeDisk(const Options& o, const std::string& root) {
    fixtures::RecorderDiskSpec spec;
    const int files = (o.minutes + o.fileMinutes - 1) / o.fileMinutes;
    spec.nrFiles = static_cast<std::uint32_t>(files);
    for (int minute = 0; minute < o.minutes; ++minute)
        for (int c = 0; c < o.channels; ++c) {
            fixtures::DiskRecording r;
            r.fileNo = static_cast<std::uint32_t>(minute / o.fileMinutes);
            r.channel = static_cast<std::uint8_t>(c + 1);
            r.spec.startTime = kDiskStart + static_cast<std::uint32_t>(minute) * 60;
            r.spec.width = o.width;
            r.spec.height = o.height;
            r.spec.videoFrames = 60 * 25;
            fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726, 60 * 25);
            spec.recordings.push_back(r);
        }
    fixtures::WriteRecorderDisk(root, spec);
}

// Resident memory, threads and descriptors of this process.
struct Footprint {
    double rssMb = 0;
    double heapInUseMb = 0;  // handed out by malloc and not freed
    double heapFreeMb = 0;   // freed, but kept by malloc (not given back to the system)
    int threads = 0;
    int descriptors = 0;
};

Footprint ReadUsage() {
    Footprint u;
    const struct mallinfo2 heap = mallinfo2();
    u.heapInUseMb = (heap.uordblks + heap.hblkhd) / 1048576.0;
    u.heapFreeMb = heap.fordblks / 1048576.0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kb = 0;
            if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) u.rssMb = kb / 1024.0;
            std::sscanf(line, "Threads: %d", &u.threads);
        }
        std::fclose(f);
    }
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++u.descriptors;
    return u;
}

// Per pane the latest recorder time it showed.
std::array<std::atomic<std::int64_t>, 9> g_lastShown;

std::atomic<bool> g_trace{false};
std::atomic<std::int64_t> g_traceStartMs{0};

void OnPicture(const PresentedPicture& p) {
    if (p.pane < 0 || p.pane >= 9 || p.redraw) return;
    std::atomic<std::int64_t>& last = g_lastShown[static_cast<std::size_t>(p.pane)];
    std::int64_t seen = last;
    if (g_trace && seen >= 0 && (p.recorderMs > seen + 2000 || p.recorderMs < seen))
        std::printf("  pane %d: picture at %.3f s after %.3f s\n", p.pane,
                    (p.recorderMs - g_traceStartMs) / 1e3, (seen - g_traceStartMs) / 1e3);
    while (p.recorderMs > seen && !last.compare_exchange_weak(seen, p.recorderMs)) {
    }
}

// The grid of nine panes and a receiver standing in for the player panel.
class Stage {
  public:
    Stage() {
        CreatePlayChannels();
        InstallPasswordRefusalStop();
        host_.resize(1060, 870);
        g_videoGrid.Create(&host_);
        g_videoGrid.Window()->setGeometry(0, 0, 1060, 870);
        g_videoGrid.SetLayout(9);
        host_.show();
        QApplication::processEvents();
        platform::SetMessageHandler(&receiver_, [](UINT message, WPARAM, LPARAM lParam) {
            if (message == WM_PLAY_POSITION) TakePlayPosition(lParam);
            if (message == WM_MAP_TRACK_POINT) TakeMapTrackPoint(lParam);
            return LRESULT{1};
        });
        g_playerPanelLink.window = &receiver_;
        g_playerPanelLink.SetTimeWindow(0, 0xFFFFFFFFu);
        SetPlayObservers(&OnPicture, nullptr);
    }
    ~Stage() {
        StopAllPanePlay();
        SetPlayObservers(nullptr, nullptr);
        g_playerPanelLink.window = nullptr;
        platform::RemoveMessageHandler(&receiver_);
    }

  private:
    QWidget host_;
    QWidget receiver_;
};

void PumpUntil(const std::function<bool()>& done, std::int64_t limitUs) {
    const std::int64_t until = PlayClockUs() + limitUs;
    while (!done() && PlayClockUs() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        usleep(1000);
    }
}

// Play by time is stopped as the panel's Stop does: the driver, then every pane, with the
// sound outputs released.
void StopPlay(TimePlayDriver& driver) {
    driver.Stop();
    StopAllPanePlay();
}

void PrintUsage(const char* what, int round, const Footprint& u, double firstMb) {
    std::printf(
        "%-7s %3d  rss %7.1f MB (%+6.1f)  malloc: in use %6.1f MB, freed but kept %6.1f MB  "
        "threads %3d  fds %3d\n",
        what, round, u.rssMb, u.rssMb - firstMb, u.heapInUseMb, u.heapFreeMb, u.threads,
        u.descriptors);
    std::fflush(stdout);
}

int Run(const Options& o) {
    std::unique_ptr<fixtures::TempFolder> temp;
    std::string root = o.disk;
    if (root.empty()) {
        temp = std::make_unique<fixtures::TempFolder>();
        root = temp->path();
    }
    if (!std::filesystem::exists(root + "/index00.bin")) {
        std::filesystem::create_directories(root);
        std::printf("making the disk in %s ...\n", root.c_str());
        std::fflush(stdout);
        MakeDisk(o, root);
    }
    const std::uint32_t from = kDiskStart;
    const std::uint32_t to = kDiskStart + static_cast<std::uint32_t>(o.minutes) * 60;

    Stage stage;
    TimePlayDriver driver;
    driver.selectedPane = [] { return 0; };
    bool ended = false;
    driver.onEnded = [&] { ended = true; };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { driver.Tick(); });
    tick.start(100);
    if (o.trace) {
        g_trace = true;
        g_traceStartMs = std::int64_t{from} * 1000;
        const auto at = [&driver, from] { return (driver.ClockMs() - from * 1000.0) / 1e3; };
        driver.starter = [at](int pane, const PaneStart& start) {
            const bool ok = PlayPane(pane, start);
            std::printf("  %.3f s: pane %d started on %u%s\n", at(), pane,
                        std::uint32_t{start.entry.result.start} - kDiskStart, ok ? "" : " FAILED");
            return ok;
        };
        driver.stopper = [at](int pane) {
            const bool playing = PanePlaying(pane);
            const bool ok = StopPane(pane);
            if (playing)
                std::printf("  %.3f s: pane %d stopped%s\n", at(), pane, ok ? "" : " (timed out)");
            return ok;
        };
        driver.offerer = [at](int pane, std::uint32_t after, const RecordingEntry& next) {
            std::printf("  %.3f s: pane %d offered %u after %u\n", at(), pane,
                        std::uint32_t{next.result.start} - kDiskStart, after - kDiskStart);
            OfferNextRecording(pane, after, next);
        };
    }
    TimePlayCriteria criteria;
    criteria.roots = {root};
    criteria.maxChannels = o.channels;

    const Footprint before = ReadUsage();
    PrintUsage("start", 0, before, before.rssMb);
    double firstCycleMb = 0;
    for (int cycle = 1; cycle <= o.cycles; ++cycle) {
        if (!driver.Start(criteria, -1, from, to)) {
            std::fprintf(stderr, "play by time did not start\n");
            return 1;
        }
        PumpUntil([] { return false; }, std::int64_t{o.playMs} * 1000);
        StopPlay(driver);
        QApplication::processEvents();
        const Footprint u = ReadUsage();
        if (cycle == 1) firstCycleMb = u.rssMb;
        PrintUsage("cycle", cycle, u, before.rssMb);
    }
    if (o.cycles > 0)
        std::printf("%d cycles: first %.1f MB, last %.1f MB, growth after the first %+.1f MB\n",
                    o.cycles, firstCycleMb, ReadUsage().rssMb, ReadUsage().rssMb - firstCycleMb);

    double firstMixedMb = 0;
    for (int round = 1; round <= o.mixed; ++round) {
        const ChannelRecordings lists = FindTimePlayRecordings(criteria, 0, from, to);
        for (int n = 0; n < 3 && !lists.empty() && !lists[0].empty(); ++n) {
            StartPanePlay(0, lists[0][static_cast<std::size_t>(n) % lists[0].size()], true);
            PumpUntil([] { return false; }, 1000000);
            StopPanePlay(0);
        }
        if (!driver.Start(criteria, -1, from, to)) {
            std::fprintf(stderr, "play by time did not start\n");
            return 1;
        }
        PumpUntil([] { return false; }, std::int64_t{o.playMs} * 1000);
        StopPlay(driver);
        FindTimePlayRecordings(criteria, 0, from, to);
        QApplication::processEvents();
        const Footprint u = ReadUsage();
        if (round == 1) firstMixedMb = u.rssMb;
        PrintUsage("mixed", round, u, before.rssMb);
    }
    if (o.mixed > 0)
        std::printf(
            "%d mixed rounds: first %.1f MB, last %.1f MB, growth after the first %+.1f MB\n",
            o.mixed, firstMixedMb, ReadUsage().rssMb, ReadUsage().rssMb - firstMixedMb);

    const double recordingMs = 60000.0 / Pow2(o.exponent);
    int failed = 0;
    double firstPassEndMb = 0;
    for (int pass = 1; pass <= o.passes; ++pass) {
        for (auto& last : g_lastShown) last = -1;
        ended = false;
        const Footprint atStart = ReadUsage();
        if (!driver.Start(criteria, -1, from, to)) {
            std::fprintf(stderr, "play by time did not start\n");
            return 1;
        }
        driver.SetExponent(o.exponent);
        const std::int64_t startUs = PlayClockUs();
        // A pass lasts the disk's time at the speed; it is given three times that.
        const std::int64_t limitUs =
            static_cast<std::int64_t>(recordingMs * o.minutes * 3 * 1000) + 30000000;
        std::int64_t lastClock = 0;
        PumpUntil(
            [&] {
                if (driver.Running()) lastClock = driver.ClockMs();
                return ended || !driver.Running();
            },
            limitUs);
        const double seconds = (PlayClockUs() - startUs) / 1e6;
        const bool running = driver.Running();
        const Footprint atEnd = ReadUsage();
        StopPlay(driver);
        QApplication::processEvents();
        const Footprint afterStop = ReadUsage();
        if (pass == 1) firstPassEndMb = atEnd.rssMb;
        // A pane reached the end when it showed a picture of its last second.
        const std::int64_t lastSecondMs = std::int64_t{to} * 1000 - 1000;
        int reached = 0;
        std::string panes;
        for (int pane = 0; pane < o.channels; ++pane) {
            const std::int64_t last = g_lastShown[static_cast<std::size_t>(pane)];
            reached += last >= lastSecondMs;
            char one[32];
            std::snprintf(one, sizeof one, " %.1f", last < 0 ? -1.0 : (last - from * 1000.0) / 1e3);
            panes += one;
        }
        const bool whole = ended && reached == o.channels;
        failed += !whole;
        std::printf(
            "pass %d at x%d: %s after %.1f s, clock %.1f of %u s; panes' last pictures (s):%s; "
            "%d of %d panes to the end\n",
            pass, 1 << o.exponent,
            ended     ? "ended"
            : running ? "still running (limit)"
                      : "stopped",
            seconds, (lastClock - from * 1000.0) / 1e3, to - from, panes.c_str(), reached,
            o.channels);
        std::printf(
            "        rss before %.1f MB, at the end %.1f MB (%+.1f from the first pass's end), "
            "after Stop %.1f MB (%+.1f from before; malloc: in use %.1f MB, freed but kept "
            "%.1f MB)\n",
            atStart.rssMb, atEnd.rssMb, atEnd.rssMb - firstPassEndMb, afterStop.rssMb,
            afterStop.rssMb - atStart.rssMb, afterStop.heapInUseMb, afterStop.heapFreeMb);
        std::fflush(stdout);
    }
    return failed == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = Parse(argc, argv, &options);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "%s: no display (run under an X server)\n", argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    return Run(options);
}
