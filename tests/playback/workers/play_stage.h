// The stage the play worker tests run on: the nine play contexts, the grid of real video
// panes in a shown window, a receiver window registered as the player panel, and what the
// workers presented and pushed, seen through their observers. Real recordings come from
// tests/fixtures. Every wait pumps the UI thread's events, since the workers send messages
// that the UI thread must serve.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/workers/pane_runner.h"
#include "playback/workers/play_clock.h"
#include "playback/workers/play_observer.h"
#include "playback/workers/player_panel_link.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"
#include "tests/fixtures/h264_encoder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/sei_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace playtest {

using namespace std::chrono_literals;

// What the observers saw, for all panes.
struct Observed {
    std::mutex lock;
    std::vector<PresentedPicture> pictures;
    std::vector<std::int64_t> pictureWaitsNs;  // per picture: its thread's run-queue wait so far
    std::vector<PushedSound> sounds;
};

// How long the calling thread has waited, runnable, for a CPU since it started (ns; 0 when
// the kernel does not say): the share of a delay that belongs to the machine's other work.
inline std::int64_t ThreadRunQueueWaitNs() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return 0;
    long long running = 0, waiting = 0;
    const int read = std::fscanf(f, "%lld %lld", &running, &waiting);
    std::fclose(f);
    return read == 2 ? waiting : 0;
}

inline Observed& Seen() {
    static Observed* const seen = new Observed;
    return *seen;
}

inline void OnPicture(const PresentedPicture& picture) {
    const std::int64_t waited = ThreadRunQueueWaitNs();  // on the presenting worker's thread
    std::lock_guard<std::mutex> hold(Seen().lock);
    Seen().pictures.push_back(picture);
    Seen().pictureWaitsNs.push_back(waited);
}

inline void OnSound(const PushedSound& sound) {
    std::lock_guard<std::mutex> hold(Seen().lock);
    Seen().sounds.push_back(sound);
}

// Processes UI events until `done` or the time is up; true when done.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

inline PlayChannel& PaneOf(int pane) {
    return *g_playChannels[pane];
}

inline double SecondsSince(std::int64_t us) {
    return (PlayClockUs() - us) / 1e6;
}

class PlayStage {
  public:
    explicit PlayStage(int layout = 4, QSize size = QSize(1060, 870)) {
        static const bool made = [] {
            const bool ok = CreatePlayChannels();
            InstallPasswordRefusalStop();
            return ok;
        }();
        EXPECT_TRUE(made);
        host_ = std::make_unique<QWidget>();
        host_->resize(size);
        EXPECT_TRUE(g_videoGrid.Create(host_.get()));
        g_videoGrid.Window()->setGeometry(0, 0, size.width(), size.height());
        g_videoGrid.SetLayout(layout);
        host_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        receiver_ = std::make_unique<QWidget>();
        platform::SetMessageHandler(receiver_.get(), [this](UINT message, WPARAM, LPARAM lParam) {
            if (message == WM_PLAY_POSITION) TakePlayPosition(lParam);
            if (message == WM_MAP_TRACK_POINT) {
                const auto point = TakeMapTrackPoint(lParam);
                if (point) trackPoints_.push_back(*point);
            }
            ++messages_[message];
            return LRESULT{1};
        });
        g_playerPanelLink.window = receiver_.get();
        g_playerPanelLink.SetTimeWindow(0, 0xFFFFFFFFu);
        ClearVideoPasswordState();
        ClearSeen();
        SetPlayObservers(&OnPicture, &OnSound);
    }

    ~PlayStage() {
        EXPECT_TRUE(StopAllPanePlay());
        SetPlayObservers(nullptr, nullptr);
        g_playerPanelLink.window = nullptr;
        platform::RemoveMessageHandler(receiver_.get());
        for (PlayChannel* pane : g_playChannels) pane->speedExponent = 0;
        host_.reset();
    }

    int Messages(UINT message) const {
        const auto found = messages_.find(message);
        return found == messages_.end() ? 0 : found->second;
    }
    const std::vector<MapTrackPointRecord>& TrackPoints() const { return trackPoints_; }

    void ClearSeen() {
        std::lock_guard<std::mutex> hold(Seen().lock);
        Seen().pictures.clear();
        Seen().pictureWaitsNs.clear();
        Seen().sounds.clear();
    }

    // The pictures of a pane presented so far (without the redraws of a held picture unless
    // asked), in order.
    std::vector<PresentedPicture> Pictures(int pane, bool withRedraws = false) const {
        std::lock_guard<std::mutex> hold(Seen().lock);
        std::vector<PresentedPicture> out;
        for (const PresentedPicture& p : Seen().pictures)
            if (p.pane == pane && (withRedraws || !p.redraw)) out.push_back(p);
        return out;
    }
    // For each of Pictures(pane): how long its worker waited for a CPU since the picture
    // before (ns; the first 0).
    std::vector<std::int64_t> CpuWaitsBeforePictures(int pane) const {
        std::lock_guard<std::mutex> hold(Seen().lock);
        std::vector<std::int64_t> out;
        std::int64_t last = -1;
        for (std::size_t i = 0; i < Seen().pictures.size(); ++i) {
            const PresentedPicture& p = Seen().pictures[i];
            if (p.pane != pane || p.redraw) continue;
            const std::int64_t now = Seen().pictureWaitsNs[i];
            out.push_back(last < 0 ? 0 : now - last);
            last = now;
        }
        return out;
    }
    std::vector<PushedSound> Sounds(int pane) const {
        std::lock_guard<std::mutex> hold(Seen().lock);
        std::vector<PushedSound> out;
        for (const PushedSound& s : Seen().sounds)
            if (s.pane == pane) out.push_back(s);
        return out;
    }
    std::size_t PictureCount(int pane) const { return Pictures(pane).size(); }

    // Waits (pumping) until pane n has presented `count` pictures since the last ClearSeen.
    bool WaitForPictures(int pane, std::size_t count, std::chrono::milliseconds limit = 10s) {
        return PumpUntil([&] { return PictureCount(pane) >= count; }, limit);
    }
    // Waits (pumping) until pane n presents no new picture and pushes no new sound for `still`:
    // what was in flight when it was paused has landed.
    bool WaitForStill(int pane, std::chrono::milliseconds still = 300ms,
                      std::chrono::milliseconds limit = 10s) {
        return PumpUntil(
            [&] {
                const std::size_t pictures = PictureCount(pane);
                const std::size_t sounds = Sounds(pane).size();
                PumpFor(still);
                return PictureCount(pane) == pictures && Sounds(pane).size() == sounds;
            },
            limit);
    }
    // Waits until pane n's workers ended by themselves or were stopped.
    static bool WaitForEnd(int pane, std::chrono::milliseconds limit = 10s) {
        return PumpUntil([&] { return g_playChannels[pane]->CurrentRun()->Ended(); }, limit);
    }

    QWidget* Host() const { return host_.get(); }

  private:
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<QWidget> receiver_;
    std::map<UINT, int> messages_;
    std::vector<MapTrackPointRecord> trackPoints_;
};

// A recording of `seconds` at 25 pictures a second, key frames every `keyInterval`, made
// from `distinct` encoded pictures used in turn (a multiple of the key interval, so that the
// reuse starts at a key frame), with G.726 voice when asked and an RMC item in every frame.
struct RecordingShape {
    int width = 352;
    int height = 288;
    int seconds = 10;
    int keyInterval = 25;
    int distinct = 50;
    bool voice = true;
    bool gps = true;
    bool gpsPerSecond = false;  // the RMC item of every picture of a second alike, as recorders do
    int qp = 30;
    std::string password;  // not empty: every frame protected with it
    bool counter = false;  // pictures showing their frame number (frame_counter.h) instead
};

inline fixtures::RecordingSpec SpecOf(const RecordingShape& shape) {
    fixtures::RecordingSpec spec;
    spec.width = shape.width;
    spec.height = shape.height;
    spec.fps = 25;
    spec.keyInterval = shape.keyInterval;
    spec.videoFrames = shape.seconds * 25;
    spec.frameCounter = shape.counter;
    if (shape.voice)
        fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, shape.seconds * 25);
    const bool gps = shape.gps;
    const bool perSecond = shape.gpsPerSecond;
    const std::string password = shape.password;
    spec.videoFilter = [gps, perSecond, password](int index, std::vector<std::uint8_t> frame) {
        if (gps) {
            const std::string rmc = perSecond ? fixtures::RmcSentenceOfSecond(index / 25)
                                              : fixtures::RmcSentence(index);
            const fixtures::Bytes payload =
                fixtures::ItemListPayload({{kSeiRmcSentence, fixtures::ToBytes(rmc)}});
            frame = fixtures::WithSeiUnit(frame, fixtures::SeiUnit(payload));
        }
        if (!password.empty()) frame = fixtures::ProtectFrame(frame, password);
        return frame;
    };
    return spec;
}

// The recordings a test program wrote, removed when it ends.
struct TempRecordings {
    std::vector<std::string> paths;
    ~TempRecordings() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

inline void RemoveAtExit(const std::string& path) {
    static TempRecordings recordings;
    recordings.paths.push_back(path);
}

// Writes the recording and gives its entry; the file goes when the test program ends.
inline RecordingEntry MakeRecording(const std::string& name, const RecordingShape& shape) {
    const std::string path = fixtures::TestFilePath(name);
    RemoveAtExit(path);
    fixtures::H264Settings settings;
    settings.width = shape.width;
    settings.height = shape.height;
    settings.keyInterval = shape.keyInterval;
    settings.qp = shape.qp;
    const fixtures::RecordingSpec spec = SpecOf(shape);
    EXPECT_TRUE(fixtures::WriteRecordingFrames(
        path, spec,
        shape.counter ? fixtures::EncodeRecordingVideo(spec)
                      : fixtures::EncodeTestSequence(settings, shape.distinct)));
    RecordingEntry entry;
    entry.path = path;
    entry.result.start = spec.startTime;
    entry.result.end = spec.startTime + shape.seconds;
    entry.result.start_offset = 0;
    entry.channel = 0;
    entry.busNumber = L"B1234_01";
    return entry;
}

// Whether the pane has shown a picture at `fromMs` or later. A pane that has just opened its
// recording holds the duration as its position until the first picture.
inline bool ShownFrom(const PlayChannel& pane, std::uint32_t fromMs) {
    const std::uint32_t at = pane.position;
    return pane.HasVideoWorker() && at >= fromMs && at < pane.duration;
}

// Starts a recording in a pane as the player does for a file it opened.
inline bool Play(int pane, const RecordingEntry& entry) {
    return StartPanePlay(pane, entry, true);
}

}  // namespace playtest
