// Nine 704 x 576, 25 fps recordings with private data and G.726 voice, played by the real
// video and audio workers in a 3 x 3 grid of video panes, one pane heard, against a fair
// baseline in the same run: the same recordings read from their files by nine one-thread
// libavcodec decoders paced at 25 fps, converted by libswscale at full size, and painted
// scaled to their panes on the UI thread with one coalesced flush per 20 ms tick. Then eight
// panes played by time (one group clock) against the same eight played by file.
//
// Every run reports the CPU time per second of the process and of the X server (1.0 = one
// core busy), the voluntary context switches per picture, per pane the pictures presented and
// their p99 lateness; the real runs also the gaps in the heard pane's sound (SDL's disk
// driver); play by time the largest difference between two panes' shown recorder times.
//
// Run under an X server: xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_nine_pane_playback
// KV_BENCH_SECONDS sets the recordings' length (default 60); KV_BENCH_THREADS=1 prints the
// voluntary context switches of the play runs by thread name. The X server is found by the
// display's number among the processes; KV_XSERVER_PID names it instead.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "browse/search/time_play_driver.h"
#include "media/container/custommp4.h"
#include "media/core/str_convert.h"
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

#include <string>
}

namespace {

constexpr int kPanes = 9, kWidth = 704, kHeight = 576, kFps = 25, kRate = 8000;
constexpr int kHeardPane = 0;
constexpr int kGridWidth = 1920, kGridHeight = 1040;
constexpr std::uint32_t kStartTime = 1700000000;

int PlaySeconds() {
    const char* text = std::getenv("KV_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

double SecondsSince(std::int64_t us) {
    return (PlayClockUs() - us) / 1e6;
}

// --- What a run cost: process and X server CPU, voluntary context switches, wall time.

double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// The X server of $DISPLAY: a process whose command line names the display (":99").
long FindXServerPid() {
    if (const char* given = std::getenv("KV_XSERVER_PID")) return std::atol(given);
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return 0;
    const QByteArray wanted = QString(display).section('.', 0, 0).toLatin1();
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number) continue;
        QFile file("/proc/" + entry + "/cmdline");
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> args = file.readAll().split('\0');
        if (args.isEmpty()) continue;
        const QString program = QString(args.front()).section('/', -1);
        if (program != "Xvfb" && program != "Xorg" && program != "X") continue;
        if (args.contains(wanted)) return pid;
    }
    return 0;
}

// User and system time of a process, from /proc/<pid>/stat; 0 when it cannot be read.
double ProcessCpuSecondsOf(long pid) {
    if (pid <= 0) return 0;
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');  // the name may hold spaces
    if (close < 0) return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13) return 0;
    // Fields 14 and 15 of the line (utime, stime) are 11 and 12 after the name.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Voluntary context switches of the process's threads so far, summed by thread name, to stderr:
// where the switches of a run come from (run before its threads end).
void PrintSwitchesByThread(const char* run) {
    std::map<QString, std::pair<long, int>> byName;  // switches, threads
    const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file("/proc/self/task/" + task + "/status");
        if (!file.open(QIODevice::ReadOnly)) continue;
        QString name;
        long switches = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = QString(line.mid(5)).trimmed();
            if (line.startsWith("voluntary_ctxt_switches:"))
                switches = line.mid(24).trimmed().toLong();
        }
        byName[name].first += switches;
        ++byName[name].second;
    }
    std::fprintf(stderr, "%s: voluntary switches by thread name\n", run);
    for (const auto& [name, count] : byName)
        std::fprintf(stderr, "  %-20s %3d threads %8ld\n", qPrintable(name), count.second,
                     count.first);
}

struct Usage {
    double cpuPerSecond = 0;   // the process
    double xCpuPerSecond = 0;  // the X server
    double wall = 0;
    long switches = 0;
    double Total() const { return cpuPerSecond + xCpuPerSecond; }
};

class UsageMeter {
  public:
    UsageMeter() : xPid_(FindXServerPid()) {
        cpu_ = ProcessCpuSeconds();
        xCpu_ = ProcessCpuSecondsOf(xPid_);
        switches_ = VoluntarySwitches();
        start_ = PlayClockUs();
    }
    Usage Stop() const {
        Usage u;
        u.wall = SecondsSince(start_);
        u.cpuPerSecond = (ProcessCpuSeconds() - cpu_) / u.wall;
        u.xCpuPerSecond = (ProcessCpuSecondsOf(xPid_) - xCpu_) / u.wall;
        u.switches = VoluntarySwitches() - switches_;
        return u;
    }

  private:
    long xPid_;
    double cpu_ = 0, xCpu_ = 0;
    long switches_ = 0;
    std::int64_t start_ = 0;
};

// --- The recordings, written before anything is measured.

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
            spec.startTime = kStartTime;
            spec.videoFrames = PlaySeconds() * kFps;
            spec.channel = static_cast<std::uint16_t>(pane);
            fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, spec.videoFrames);
            // A recorder's GPS gives a new fix about once a second: every picture of a
            // second carries the same sentence.
            spec.videoFilter = [](int index, std::vector<std::uint8_t> frame) {
                const fixtures::Bytes payload = fixtures::ItemListPayload(
                    {{kSeiRmcSentence, fixtures::ToBytes(fixtures::RmcSentence(index / kFps))}});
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

// --- What was presented, per pane.

struct Shown {
    std::int64_t shownUs = 0, dueUs = 0, recorderMs = 0;
};

std::mutex g_seenLock;
std::vector<std::vector<Shown>> g_seen(kPanes);
std::vector<PushedSound> g_sounds;  // the heard pane's pushes of sound

void ClearSeen() {
    std::lock_guard<std::mutex> hold(g_seenLock);
    for (auto& pane : g_seen) pane.clear();
    g_sounds.clear();
}

void NoteShown(int pane, const Shown& shown) {
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen[pane].push_back(shown);
}

void OnPicture(const PresentedPicture& picture) {
    if (picture.redraw || picture.pane < 0 || picture.pane >= kPanes) return;
    NoteShown(picture.pane, {picture.shownUs, picture.dueUs, picture.recorderMs});
}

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

// The largest difference between two panes' latest shown recorder times, sampled every 20 ms
// from `fromUs` on.
double PanesApartMs(int panes, std::int64_t fromUs) {
    std::lock_guard<std::mutex> hold(g_seenLock);
    std::int64_t toUs = fromUs;
    for (int p = 0; p < panes; ++p)
        if (!g_seen[p].empty()) toUs = std::max(toUs, g_seen[p].back().shownUs);
    std::vector<std::size_t> next(panes, 0);
    double apart = 0;
    for (std::int64_t t = fromUs; t < toUs; t += 20000) {
        std::int64_t low = INT64_MAX, high = INT64_MIN;
        bool all = true;
        for (int p = 0; p < panes; ++p) {
            const std::vector<Shown>& seen = g_seen[p];
            while (next[p] < seen.size() && seen[next[p]].shownUs <= t) ++next[p];
            if (next[p] == 0) {
                all = false;
                continue;
            }
            low = std::min(low, seen[next[p] - 1].recorderMs);
            high = std::max(high, seen[next[p] - 1].recorderMs);
        }
        // The end of the recordings: a pane that showed its last picture stays behind.
        bool ended = false;
        for (int p = 0; p < panes; ++p) ended |= next[p] == g_seen[p].size();
        if (all && !ended) apart = std::max(apart, double(high - low));
    }
    return apart;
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

struct RunFigures {
    Usage usage;
    double pictures = 0;        // presented, all panes
    double worstPresented = 0;  // the fewest of a pane, of the pictures it has
    double worstP99 = 0;        // ms
};

// Per pane counters, and the figures of the run's first `panes` panes.
RunFigures Report(benchmark::State& state, const Usage& usage, int panes) {
    RunFigures f;
    f.usage = usage;
    f.worstPresented = 1;
    const double expected = PlaySeconds() * kFps;
    std::lock_guard<std::mutex> hold(g_seenLock);
    for (int pane = 0; pane < panes; ++pane) {
        std::vector<double> lateness;
        for (const Shown& s : g_seen[pane]) lateness.push_back((s.shownUs - s.dueUs) / 1000.0);
        const double presented = lateness.size() / expected;
        const double p99 = Percentile(lateness, 0.99);
        f.pictures += lateness.size();
        f.worstPresented = std::min(f.worstPresented, presented);
        f.worstP99 = std::max(f.worstP99, p99);
        state.counters["pane" + std::to_string(pane) + "_presented_pct"] = presented * 100;
        state.counters["pane" + std::to_string(pane) + "_late_p99_ms"] = p99;
    }
    state.counters["worst_presented_pct"] = f.worstPresented * 100;
    state.counters["worst_late_p99_ms"] = f.worstP99;
    state.counters["cpu_per_s"] = usage.cpuPerSecond;
    state.counters["x_cpu_per_s"] = usage.xCpuPerSecond;
    state.counters["total_cpu_per_s"] = usage.Total();
    state.counters["vcsw_per_picture"] = f.pictures > 0 ? usage.switches / f.pictures : 0;
    state.counters["wall_s"] = usage.wall;
    return f;
}

// --- The baseline.

// A pane's pictures handed from its decoder to the UI thread: the decoder fills `work` and
// trades it for `latest`; the tick trades `latest` for `shown`, which the paint draws.
struct BaselinePane {
    std::mutex lock;
    QImage work{kWidth, kHeight, QImage::Format_RGB32};
    QImage latest{kWidth, kHeight, QImage::Format_RGB32};
    QImage shown{kWidth, kHeight, QImage::Format_RGB32};
    Shown latestSeen;
    bool fresh = false;  // under lock
    bool dirty = false;  // UI thread
};

class BaselineGrid : public QWidget {
  public:
    explicit BaselineGrid(std::array<BaselinePane, kPanes>& panes) : panes_(panes) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
        tick_.start(20);
    }

    QRect PaneRect(int pane) const {
        const int w = width() / 3, h = height() / 3;
        return QRect(pane % 3 * w, pane / 3 * h, w, h);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (int pane = 0; pane < kPanes; ++pane) {
            const QRect target = PaneRect(pane);
            if (!event->region().intersects(target)) continue;
            painter.drawImage(target, panes_[pane].shown);
            panes_[pane].dirty = false;
        }
    }

  private:
    // The panes with a new picture, repainted in one pass and one flush.
    void Tick() {
        QRegion changed;
        for (int pane = 0; pane < kPanes; ++pane) {
            BaselinePane& p = panes_[pane];
            Shown seen;
            {
                std::lock_guard<std::mutex> hold(p.lock);
                if (!p.fresh) continue;
                p.fresh = false;
                p.latest.swap(p.shown);
                seen = p.latestSeen;
            }
            seen.shownUs = PlayClockUs();
            NoteShown(pane, seen);
            p.dirty = true;
            changed += PaneRect(pane);
        }
        if (!changed.isEmpty()) update(changed);
    }

    std::array<BaselinePane, kPanes>& panes_;
    QTimer tick_;
};

void DecodePaced(const std::string& path, BaselinePane& pane, std::int64_t startUs) {
    const std::wstring wide = Utf8ToWide(path.c_str());
    Custommp4Context* file = custommp4_open(wide.c_str(), kCustommp4Read, 0);
    if (!file) return;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<BYTE> buffer(0x140000 + AV_INPUT_BUFFER_PADDING_SIZE);
    DWORD stamp = 0, duration = 0;
    BYTE type = 0;
    for (int n; (n = custommp4_read_video_sample(file, buffer.data(), 0x140000, &stamp, &duration,
                                                 &type)) > 0;) {
        const std::int64_t due = startUs + std::int64_t{stamp} * 1000;
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::microseconds(due)));
        if (std::size_t(n) + AV_INPUT_BUFFER_PADDING_SIZE > buffer.size()) break;
        std::fill_n(buffer.begin() + n, AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = buffer.data();
        packet->size = n;
        avcodec_send_packet(ctx, packet);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), kWidth, kHeight,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            std::uint8_t* planes[1] = {pane.work.bits()};
            const int strides[1] = {static_cast<int>(pane.work.bytesPerLine())};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            std::lock_guard<std::mutex> hold(pane.lock);
            pane.work.swap(pane.latest);
            pane.latestSeen = {0, due, std::int64_t{kStartTime} * 1000 + stamp};
            pane.fresh = true;
        }
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    custommp4_close(file);
}

RunFigures g_baseline, g_nineReal, g_eightByFile, g_eightByTime;

void BM_BaselineNinePanes(benchmark::State& state) {
    const Recordings& recordings = NineRecordings();
    std::array<BaselinePane, kPanes> panes;
    BaselineGrid grid(panes);
    grid.setGeometry(0, 0, kGridWidth, kGridHeight);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        ClearSeen();
        UsageMeter meter;
        const std::int64_t start = PlayClockUs() + 20000;
        std::vector<std::thread> threads;
        std::atomic<int> ended{0};
        for (int p = 0; p < kPanes; ++p)
            threads.emplace_back([&, p] {
                DecodePaced(recordings.entries[p].path, panes[p], start);
                ++ended;
            });
        while (ended < kPanes) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (std::thread& t : threads) t.join();
        QApplication::processEvents();
        g_baseline = Report(state, meter.Stop(), kPanes);
    }
}
BENCHMARK(BM_BaselineNinePanes)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// --- The real workers.

// The grid and a receiver for the workers' reports, for the runs of the real workers.
class RealGrid {
  public:
    RealGrid() {
        CreatePlayChannels();
        host_.resize(kGridWidth, kGridHeight);
        g_videoGrid.Create(&host_);
        g_videoGrid.Window()->setGeometry(0, 0, kGridWidth, kGridHeight);
        g_videoGrid.SetLayout(9);
        host_.show();
        QApplication::processEvents();
        platform::SetMessageHandler(&receiver_, [this](UINT message, WPARAM, LPARAM lParam) {
            if (message == WM_PLAY_POSITION) TakePlayPosition(lParam);
            if (message == WM_PLAY_ENDED) ++ended;
            return LRESULT{1};
        });
        g_playerPanelLink.window = &receiver_;
        SetPlayObservers(&OnPicture, &OnSound);
        wake_.start(100);  // the UI loop sleeps between events; this bounds its sleep
    }
    ~RealGrid() {
        StopAllPanePlay();
        SetPlayObservers(nullptr, nullptr);
        g_playerPanelLink.window = nullptr;
        platform::RemoveMessageHandler(&receiver_);
    }

    std::atomic<int> ended{0};

  private:
    QWidget host_;
    QWidget receiver_;
    QTimer wake_;
};

void WaitUntil(const std::function<bool()>& done, double limitSeconds) {
    const std::int64_t start = PlayClockUs();
    while (!done() && SecondsSince(start) < limitSeconds)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Panes 0..panes-1 played by file, pane 0 heard.
Usage PlayByFile(RealGrid& grid, int panes) {
    const Recordings& recordings = NineRecordings();
    grid.ended = 0;
    UsageMeter meter;
    // The heard pane first, so that it owns the one sound output of SDL's disk driver.
    StartPanePlay(kHeardPane, recordings.entries[kHeardPane], true);
    WaitUntil([] { return SoundsPushed() > 0; }, 5);
    for (int pane = 0; pane < panes; ++pane)
        if (pane != kHeardPane) StartPanePlay(pane, recordings.entries[pane], true);
    // As a click on it does: this pane heard, the others held.
    for (int pane = 0; pane < panes; ++pane)
        g_playChannels[pane]->audioHold = pane == kHeardPane ? 0 : 1;
    if (std::getenv("KV_BENCH_THREADS")) {
        // Half-way, while every worker still runs.
        const std::int64_t started = PlayClockUs();
        WaitUntil([&] { return SecondsSince(started) >= PlaySeconds() / 2.0; }, PlaySeconds());
        PrintSwitchesByThread("by file, half-way");
    }
    WaitUntil([&] { return grid.ended >= panes; }, PlaySeconds() + 15);
    const Usage usage = meter.Stop();
    StopAllPanePlay();
    return usage;
}

void ReportSound(benchmark::State& state) {
    std::lock_guard<std::mutex> hold(g_seenLock);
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
}

// Made once: the grid and the play contexts live for the whole program.
RealGrid* g_realGrid = nullptr;
RealGrid& TheRealGrid() {
    if (!g_realGrid) g_realGrid = new RealGrid;
    return *g_realGrid;
}

void BM_NinePanesRealWorkers(benchmark::State& state) {
    RealGrid& grid = TheRealGrid();
    std::remove(std::getenv("SDL_DISKAUDIOFILE"));
    for (auto _ : state) {
        ClearSeen();
        g_nineReal = Report(state, PlayByFile(grid, kPanes), kPanes);
    }
    ReportSound(state);
    state.counters["sound_gaps"] =
        SoundGaps(std::getenv("SDL_DISKAUDIOFILE"), 5.0 /* the heard pane's start */);
    if (g_baseline.usage.Total() > 0) {
        state.counters["cpu_vs_baseline"] = g_nineReal.usage.Total() / g_baseline.usage.Total();
        state.counters["process_cpu_vs_baseline"] =
            g_nineReal.usage.cpuPerSecond / g_baseline.usage.cpuPerSecond;
    }
}
BENCHMARK(BM_NinePanesRealWorkers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

constexpr int kTimePanes = 8;

void BM_EightPanesByFile(benchmark::State& state) {
    RealGrid& grid = TheRealGrid();
    for (auto _ : state) {
        ClearSeen();
        g_eightByFile = Report(state, PlayByFile(grid, kTimePanes), kTimePanes);
    }
}
BENCHMARK(BM_EightPanesByFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_EightPanesByTime(benchmark::State& state) {
    const Recordings& recordings = NineRecordings();
    TheRealGrid();
    ChannelRecordings lists(kTimePanes);
    for (int c = 0; c < kTimePanes; ++c) lists[c].push_back(recordings.entries[c]);
    for (auto _ : state) {
        ClearSeen();
        TimePlayDriver driver;
        bool ended = false;
        driver.selectedPane = [] { return kHeardPane; };
        driver.onEnded = [&] { ended = true; };
        QTimer ticks;  // the search page's timer
        QObject::connect(&ticks, &QTimer::timeout, [&] { driver.Tick(); });
        ticks.start(100);
        UsageMeter meter;
        const std::int64_t started = PlayClockUs();
        if (!driver.StartLists(lists, kStartTime, kStartTime + PlaySeconds())) {
            state.SkipWithError("play by time did not start");
            return;
        }
        WaitUntil([&] { return ended; }, PlaySeconds() + 15);
        const Usage usage = meter.Stop();
        driver.Stop();
        g_eightByTime = Report(state, usage, kTimePanes);
        // From 2 s on: the panes' starts are behind them.
        state.counters["panes_apart_max_ms"] = PanesApartMs(kTimePanes, started + 2000000);
    }
    if (g_eightByFile.usage.Total() > 0)
        state.counters["cpu_vs_by_file"] =
            g_eightByTime.usage.Total() / g_eightByFile.usage.Total();
}
BENCHMARK(BM_EightPanesByTime)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string sound =
        platform::TempFilePathUtf8("bench_nine_pane_sound_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);  // --help: the usage, and the end
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    NineRecordings();  // written before anything is measured
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_realGrid;
    std::remove(sound.c_str());
    return 0;
}
