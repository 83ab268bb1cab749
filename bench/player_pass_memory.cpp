// The resident memory of the real korvane-player over whole passes of play by time: the
// player runs as its own process on an X server with a recorder disk of its own, and each pass
// is a user's: the search page's Search (first pass) and Play by time, the speed raised to
// 2 to the power E with the Fast button, and the wait for the play button to come back at the
// disk's end. After each pass the player's VmRSS is read from /proc, with its anonymous and
// file-backed parts (RssAnon, RssFile).
//
//   bench_player_pass_memory [--passes N] [--exponent E] [--channels C] [--minutes M]
//                            [--disk FOLDER] [--hold-pid-file FILE]
//
//   --passes N         passes over the disk (default 12)
//   --exponent E       the speed of each pass, 2 to the power E, 1..5 (default 3)
//   --channels C, --minutes M
//                      the disk made: C channels (default 8) of M minutes (default 8), one
//                      recording a minute, the odd channels at 352x288, the even at 176x144,
//                      25 pictures a second with voice, ending just before now
//   --disk FOLDER      made there (and kept) instead of in a temporary folder
//   --hold-pid-file FILE
//                      writes the player's process id to FILE and waits for FILE to be
//                      removed before the first pass (to attach a memory profiler to it)
//
// It needs the player built beside it, xdotool and an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_player_pass_memory --passes 12
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;

namespace {

struct Options {
    int passes = 12;
    int exponent = 3;
    int channels = 8;
    int minutes = 8;
    std::string disk;
    std::string holdPidFile;
};

void Usage(std::FILE* to, const char* name) {
    std::fprintf(to,
                 "usage: %s [--passes N] [--exponent E] [--channels C] [--minutes M]\n"
                 "          [--disk FOLDER] [--hold-pid-file FILE]\n"
                 "Plays a recorder disk by time in the real korvane-player, pass after pass at\n"
                 "2^E (default 12 passes at E 3, 8 channels of 8 minutes), and prints the\n"
                 "player's resident memory at the end of each pass.\n",
                 name);
}

bool ParseInt(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < low || v > high) return false;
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
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s wants a value, or is not an option\n", argv[0], a.c_str());
            Usage(stderr, argv[0]);
            return 2;
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--passes")
            ok = ParseInt(v, 1, 1000, &o->passes);
        else if (a == "--exponent")
            ok = ParseInt(v, 1, 5, &o->exponent);
        else if (a == "--channels")
            ok = ParseInt(v, 1, 8, &o->channels);
        else if (a == "--minutes")
            ok = ParseInt(v, 1, 60, &o->minutes);
        else if (a == "--disk")
            o->disk = v;
        else if (a == "--hold-pid-file")
            o->holdPidFile = v;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s: bad option %s %s\n", argv[0], a.c_str(), v);
            Usage(stderr, argv[0]);
            return 2;
        }
    }
    return 0;
}

void MakeDisk(const Options& o, const std::string& root, std::uint32_t start) {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = static_cast<std::uint32_t>(o.channels);
    for (int minute = 0; minute < o.minutes; ++minute)
        for (int c = 1; c <= o.channels; ++c) {
            const bool large = c % 2 == 1;
            spec.recordings.push_back(
                CounterRecording(static_cast<std::uint32_t>(c - 1), static_cast<std::uint8_t>(c),
                                 start + static_cast<std::uint32_t>(minute) * 60, 60,
                                 minute * 60 * kJourneyFps, large ? 352 : 176, large ? 288 : 144));
        }
    fixtures::WriteRecorderDisk(root, spec);
}

// A line of /proc/<pid>/status in MB ("VmRSS", "RssAnon", "RssFile"); -1 when not read.
double StatusMb(qint64 pid, const char* field) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}

int Run(const Options& o) {
    const std::uint32_t start = RecorderNow() - static_cast<std::uint32_t>(o.minutes) * 60 - 10;
    fixtures::TempFolder temporary;
    const std::string root = o.disk.empty() ? temporary.path() : o.disk;
    MakeDisk(o, root, start);
    PlayerFolder folder;
    if (!folder.ReadyForChannels(o.channels)) {
        std::fprintf(stderr, "no player beside the benchmark\n");
        return 1;
    }
    XServer x;
    Screen screen;
    PlayerProcess player(
        folder, InstanceName("pass-memory"), 1080,
        {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(root),
         "KORVANE_PROMPT_LOG=" + folder.File("prompts.log"), "SDL_AUDIODRIVER=dummy"});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    if (!found) {
        std::fprintf(stderr, "the player shows no window\n");
        return 1;
    }
    const xcb_window_t window = *found;
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    auto control = [&](int id) { return ControlIn(screen.Geometry(window).size(), id); };
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    if (!WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kLoadedPatienceMs))
        return fail("the search page does not show");
    if (!o.holdPidFile.empty()) {
        QFile pidFile(QString::fromStdString(o.holdPidFile));
        if (!pidFile.open(QIODevice::WriteOnly)) return fail("the process id file cannot be made");
        pidFile.write(QByteArray::number(player.Pid()) + "\n");
        pidFile.close();
        std::printf("player %lld: waiting for %s to go\n", static_cast<long long>(player.Pid()),
                    o.holdPidFile.c_str());
        std::fflush(stdout);
        WaitUntil([&] { return !pidFile.exists(); }, 24 * 3600 * 1000);
    }
    // The search page's pixels where the playback page has its play button.
    const QImage searchLook = screen.Grab(window, control(kIdPlay));
    const QImage emptyList = screen.Grab(window, list);
    if (!ClickAndRest(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)) ||
        !WaitUntil([&] { return DifferentPixels(screen.Grab(window, list), emptyList) > 1000; },
                   kLoadedPatienceMs))
        return fail("the search finds nothing");
    std::printf("%d channels of %d minutes at x%d; MB resident before the first pass: %.1f\n",
                o.channels, o.minutes, 1 << o.exponent, StatusMb(player.Pid(), "VmRSS"));
    std::printf("pass  seconds  resident MB  anonymous MB  file MB\n");
    for (int pass = 1; pass <= o.passes; ++pass) {
        QElapsedTimer took;
        took.start();
        if (pass > 1 &&
            (!ClickAndRest(window, TabCentre(0)) ||
             !WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kLoadedPatienceMs)))
            return fail("the search page does not come back");
        if (!ClickAndRest(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)) ||
            !WaitUntil(
                [&] {
                    return DifferentPixels(screen.Grab(window, control(kIdPlay)), searchLook) > 0;
                },
                kLoadedPatienceMs))
            return fail("play by time does not start");
        // The pause button while it plays; the play button comes back at the end.
        QImage playingLook;
        if (!WaitUntilSteady([&] { return screen.Grab(window, control(kIdPlay)); }, playingLook,
                             300, kLoadedPatienceMs))
            return fail("the play button does not settle");
        for (int step = 0; step < o.exponent; ++step)
            if (!ClickUntilChanged(screen, window, control(kIdSpeedLabel),
                                   control(kIdFast).center(), kLoadedPatienceMs))
                return fail("the speed does not change");
        const int passMs = o.minutes * 60 * 1000 / (1 << o.exponent);
        if (!WaitUntil(
                [&] {
                    return DifferentPixels(screen.Grab(window, control(kIdPlay)), playingLook) > 0;
                },
                passMs * 3 + kLoadedPatienceMs))
            return fail("the pass does not end");
        std::printf("%4d  %7.1f  %11.1f  %12.1f  %7.1f\n", pass, took.elapsed() / 1000.0,
                    StatusMb(player.Pid(), "VmRSS"), StatusMb(player.Pid(), "RssAnon"),
                    StatusMb(player.Pid(), "RssFile"));
        std::fflush(stdout);
    }
    x.Close(window);
    player.WaitForExit(kLoadedPatienceMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int parsed = Parse(argc, argv, &o);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    QApplication app(argc, argv);
    return Run(o);
}
