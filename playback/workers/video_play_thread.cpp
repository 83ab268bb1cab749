#include "playback/workers/video_play_thread.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/stream/key_frame_index.h"
#include "media/stream/sei_private_data.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/osd/draw_osd_text.h"
#include "playback/osd/osd_frame_texts.h"
#include "playback/workers/group_timeline.h"
#include "playback/workers/pane_timeline.h"
#include "playback/workers/password_gate.h"
#include "playback/workers/play_clock.h"
#include "playback/workers/play_observer.h"
#include "playback/workers/player_panel_link.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/main_host.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"
#include "shell/settings.h"

namespace {

constexpr std::size_t kFrameBufferSize = 2097152;
// One 1280 x 1024 planar 4:2:0 picture; a larger one fails its decode and is skipped.
constexpr std::size_t kPictureBufferSize = 1966080;
constexpr std::uint32_t kMaxFrameGapMs = 1000;
// A picture due longer ago than this is decoded but not shown: a late pane drops pictures up
// to the one due now and never moves its anchor, so its sound, queued ahead on the same
// clock, plays on. Above normal speed (no sound) a late picture starts a new anchor instead.
// A pane of play by time keeps closer to the group's clock, for the panes to stay together.
constexpr std::int64_t kDropLateUs = 200000;
constexpr std::int64_t kGroupDropLateUs = 80000;
constexpr std::int64_t kReanchorLateUs = 250000;
// A pane this far behind its clock seeks to the key frame at or before the clock.
constexpr std::int64_t kCatchUpSeekUs = 1000000;
// Play by time: a picture this far ahead of the group's clock after a change of the clock (a
// seek back) is sought to the clock.
constexpr std::int64_t kGroupAheadSeekMs = 1000;
constexpr std::int64_t kHoldRedrawUs = 40000;
constexpr std::int64_t kHoldWaitUs = 1000000;
// Accepted GPS points after which the map track is cleared and started again.
constexpr int kTrackPointsPerClear = 450;

QString FromCodePage936(const char* text) {
    CStrConvert convert;
    convert.SetNarrow(text);
    return convert.GetWide() ? QString::fromWCharArray(convert.GetWide()) : QString();
}

// The map track's name: the bus number up to its first "_", the whole text when that is empty.
QString TrackName(const std::wstring& busNumber) {
    const QString bus = QString::fromStdWString(busNumber);
    const QString head = bus.section(QLatin1Char('_'), 0, 0);
    return head.isEmpty() ? bus : head;
}

class VideoWorker {
  public:
    VideoWorker(PlayRun& run, PlayChannel& pane)
        : run_(run),
          pane_(pane),
          timeline_(GetPaneTimeline(pane.pane)),
          group_(run.arg.group.get()) {}

    void Run() {
        timeline_.Begin(&run_);
        if (Open()) {
            while (!Stopped() && PlayOneFrame()) {
            }
        }
        End();
    }

  private:
    HWND Panel() const { return g_playerPanelLink.window; }
    bool Stopped() const { return run_.videoStop; }

    // False when the loop is not to run; played_ tells whether the recording was opened and
    // set up (then the whole end sequence follows) or the run ends quietly.
    bool Open() {
        try {
            frame_.assign(kFrameBufferSize, 0);
            unscrambled_.assign(kFrameBufferSize, 0);
            picture_.assign(kPictureBufferSize, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (g_mapTracking)
            platform::PostMessage(Panel(), WM_MAP_TRACK_CLEAR, PaneParam(pane_.pane), 0);
        entry_ = run_.arg.entry;
        if (!run_.arg.localFile &&
            !g_playerPanelLink.TimeWindowOverlaps(entry_.result.start, entry_.result.end))
            return false;
        SetLastFileName(TrackName(entry_.busNumber));
        path_ = Utf8ToWide(entry_.path.c_str());
        const std::int64_t base = entry_.result.start_offset;
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            run_.videoHandle = ZR_FileOpen(path_.c_str(), base, kZrFileRead);
            if (!run_.videoHandle) return false;
        }
        LoadKeyFrameTable(path_.c_str(), base, &keyFrames_, pane_.pane);
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            MediaFileHandle* h = run_.videoHandle;
            duration_ = ZR_FileGetDuration(h);
            startTime_ = ZR_FileGetStartTime(h);
            endTime_ = ZR_FileGetEndTime(h);
            width_ = ZR_FileGetWidth(h);
            height_ = ZR_FileGetHeight(h);
            const DWORD frames = ZR_FileGetVideoFrameCount(h);
            defaultGap_ =
                frames == 0 ? kMaxFrameGapMs : std::min(duration_ / frames, kMaxFrameGapMs);
        }
        played_ = true;
        if (group_) {
            groupStartMs_ = std::int64_t{startTime_} * 1000;
            const std::int64_t clock = group_->NowMs();
            // Opened ahead of its start (a boundary), the recording waits for its first picture's
            // moment; opened inside, it starts at the key frame at or before the clock.
            if (clock > groupStartMs_) {
                std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
                ZR_FileSeek(run_.videoHandle, static_cast<DWORD>(clock / 1000));
            }
        }
        pane_.position = duration_;
        pane_.duration = duration_;
        pane_.pictureWidth = width_;
        pane_.pictureHeight = height_;
        pictureWidth_ = width_;
        pictureHeight_ = height_;
        if (!group_)
            PostPlayPosition(Panel(), pane_.PositionToken(), static_cast<std::int32_t>(startTime_),
                             -1);

        overlay_ = std::make_unique<OsdOverlay>(pane_);
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.renderLock);
            // Made for the recording's own picture size on the pane; the first decoded
            // picture corrects it when the recording's header is wrong.
            pane_.renderer.Create(RENDER_YV12, run_.arg.surface, width_, height_);
            pane_.renderer.SetDrawCallback(&DrawOsdText, overlay_.get());
        }
        if (!group_)
            platform::SendMessage(Panel(), WM_GSENSOR_CLEAR, PaneParam(pane_.pane), 0,
                                  &run_.videoStop);
        return duration_ != 0 && !Stopped();
    }

    // One pass of the play loop; false ends it.
    bool PlayOneFrame() {
        if (run_.videoSeekRequest) Seek();
        const int exponent =
            std::clamp<int>(group_ ? group_->Get().exponent : pane_.speedExponent.load(),
                            kMinSpeedExponent, kMaxSpeedExponent);
        if (exponent != lastExponent_) {
            // A skip interval of the former speed would jump back to its old target.
            skip_ = SkipState{};
            anchored_ = false;
            lastExponent_ = exponent;
        }
        FrameInfo info;
        int read;
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            std::uint32_t clock = pane_.videoClock;
            read = ReadFrameFast(exponent, run_.videoHandle, keyFrames_, frame_.data(),
                                 frame_.size(), &info, &skip_, &clock, pane_.pane);
            pane_.videoClock = clock;
        }
        if (read != 0 || info.bytes <= 0) return false;
        int length = info.bytes;
        if (info.frameType != 0 && !Unscramble(&length)) return false;
        if (Stopped()) return false;

        items_.clear();
        int unitAt = 0, unitLength = 0;
        if (ExtractSeiItems(frame_.data(), length, &unitAt, &unitLength, &pane_.seiItems) > 0 &&
            unitLength > 3 && !pane_.seiItems.empty()) {
            items_ = pane_.seiItems;
            std::memmove(frame_.data() + unitAt, frame_.data() + unitAt + unitLength,
                         static_cast<std::size_t>(length - unitAt - unitLength));
            length -= unitLength;
        }
        if (length <= 0) return false;

        const bool decoded = Decode(info.frameType, length);
        const OsdFrameResult texts =
            ApplyFrameItems(pane_, items_, pictureWidth_, pictureHeight_, decoded, osd_);
        Report(texts);
        if (!decoded) return !Stopped();
        pane_.position = info.timeStamp;
        if (group_) return FollowGroupClock(info.timeStamp);
        g_playerPanelLink.frameSecond = startTime_ + info.timeStamp / 1000;

        bool show = true;
        const std::int64_t due = Pace(info.timeStamp, exponent, &show);
        if (!show) {
            ++pane_.droppedPictures;
            return !Stopped() && info.timeStamp < duration_;
        }
        Present(info.timeStamp, due, false);
        int expected = kPlayStep;
        pane_.playState.compare_exchange_strong(expected, kPlayPausedAfterStep);
        pane_.OfferSnapshot(picture_.data(), pictureWidth_, pictureHeight_);
        Hold();
        return !Stopped() && info.timeStamp < duration_;
    }

    void Seek() {
        const DWORD target = std::min<DWORD>(pane_.seekTarget, endTime_);
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            ZR_FileSeek(run_.videoHandle, target);
        }
        skip_.wait = 0;
        run_.videoSeekRequest = false;
        osd_.gpsFilter.Reset();
        anchored_ = false;
        timeline_.NoteSeek(&run_);
    }

    // A protected frame is unscrambled and shown only once the password is accepted.
    bool Unscramble(int* length) {
        char password[kVideoPasswordSize] = {};
        const int plain = UnscrambleProtectedFrame(frame_.data(), unscrambled_.data(),
                                                   unscrambled_.size(), password, *length);
        if (plain < 0) return false;
        if (plain == *length) return true;
        std::memcpy(frame_.data(), unscrambled_.data(), static_cast<std::size_t>(plain));
        *length = plain;
        SetVideoPassword(FromCodePage936(password));
        return AwaitVideoPassword(run_.videoStop);
    }

    bool Decode(std::uint8_t frameType, int length) {
        DWORD pictureLength = 0;
        WORD width = 0, height = 0;
        int result;
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            result = ZR_FileDecodeVideo(run_.videoHandle, frameType >= 3 ? 3 : 0, frame_.data(),
                                        static_cast<DWORD>(length), picture_.data(),
                                        static_cast<DWORD>(picture_.size()), &pictureLength, &width,
                                        &height);
        }
        if (result != 0 || width == 0 || height == 0) return false;
        pictureWidth_ = width;
        pictureHeight_ = height;
        pane_.pictureWidth = width;
        pane_.pictureHeight = height;
        pane_.pictureSize = static_cast<int>(pictureLength);
        ReportPictureSize();
        return true;
    }

    // The main dialog grows to the video: told whenever the decoded size differs from the
    // size reported last.
    void ReportPictureSize() {
        CMainDlgHost* const host = g_mainDlg;
        if (!host) return;
        const std::int32_t lastWidth = host->m_lastVideoWidth.exchange(pictureWidth_);
        const std::int32_t lastHeight = host->m_lastVideoHeight.exchange(pictureHeight_);
        if (lastWidth == pictureWidth_ && lastHeight == pictureHeight_) return;
        VideoSizeRecord record = pictureWidth_ == 1280 ? VideoSizeRecord{1280, 880, pane_.pane}
                                                       : VideoSizeRecord{704, 736, pane_.pane};
        platform::SendMessage(host->Window(), WM_VIDEO_SIZE, reinterpret_cast<WPARAM>(&record), 0,
                              &run_.videoStop);
    }

    void Report(const OsdFrameResult& texts) {
        if (texts.gpsAccepted && g_mapTracking) {
            PostMapTrackPoint(Panel(), pane_.pane, texts.longitude, texts.latitude);
            if (++trackPoints_ >= kTrackPointsPerClear) {
                trackPoints_ = 0;
                platform::PostMessage(Panel(), WM_MAP_TRACK_CLEAR, PaneParam(pane_.pane), 0);
            }
        }
        if (texts.gsensor && g_gsensorEnabled == 1) {
            osd_.gsensor.pane = pane_.pane;
            platform::SendMessage(Panel(), WM_GSENSOR_VALUES,
                                  reinterpret_cast<WPARAM>(&osd_.gsensor), 0, &run_.videoStop);
        }
    }

    // Waits for the picture's deadline; gives the clock time it was due. `show` becomes false
    // for a picture too late to be shown.
    std::int64_t Pace(std::uint32_t stamp, int exponent, bool* show) {
        const std::int64_t now = PlayClockUs();
        if (!anchored_ || stamp < anchor_.stamp) {
            SetAnchor(now, stamp, exponent);
        } else if (stamp - shownStamp_ > kMaxFrameGapMs &&
                   (stamp - shownStamp_) / Pow2(exponent) > kMaxFrameGapMs) {
            // A hole in the recording: the picture follows after the default gap.
            SetAnchor(anchor_.DueAt(shownStamp_) +
                          static_cast<std::int64_t>(defaultGap_ * 1000 / Pow2(exponent)),
                      stamp, exponent);
        }
        std::int64_t due = anchor_.DueAt(stamp);
        if (exponent > 0 && now > due + kReanchorLateUs) {
            SetAnchor(now, stamp, exponent);
            due = now;
        } else if (now > due + kDropLateUs) {
            if (now > due + kCatchUpSeekUs)
                CatchUp(static_cast<std::int64_t>(anchor_.StampAt(now)), stamp);
            shownStamp_ = stamp;
            *show = false;
            return due;
        }
        const int state = pane_.playState;
        WaitUntilUs(*run_.wake, due, [&] {
            return Stopped() || run_.videoSeekRequest || pane_.speedExponent != exponent ||
                   pane_.playState != state;
        });
        shownStamp_ = stamp;
        return due;
    }

    // A pane far behind its clock goes on from the key frame at or before it (`target`, ms on
    // the recording's line); the pictures up to the clock are decoded and dropped.
    void CatchUp(std::int64_t target, std::uint32_t stamp) {
        if (target <= stamp) return;
        const auto after =
            std::upper_bound(keyFrames_.begin(), keyFrames_.end(),
                             static_cast<std::uint32_t>(std::min<std::int64_t>(
                                 target, std::numeric_limits<std::uint32_t>::max())));
        if (after == keyFrames_.begin()) return;
        const std::uint32_t key = *(after - 1);
        if (key <= stamp) return;
        std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
        ZR_FileSeekMs(run_.videoHandle, key);
        skip_.wait = 0;
    }

    // Play by time: the pane's time line follows the group's anchor (stamp 0 is due when the
    // group's clock reaches the recording's start), so that its sound queues on the same clock.
    void FollowAnchor(const GroupAnchor& anchor) {
        if (anchor.paused)
            timeline_.Invalidate(&run_);
        else
            timeline_.Anchor(&run_, anchor.DueAt(groupStartMs_), 0, anchor.exponent);
    }

    bool GroupChanged() const { return Stopped() || group_->Generation() != groupGen_; }

    // Play by time: shows the decoded picture when the group's clock reaches it, holds it while
    // the clock is paused before it, drops it when the pane is behind, and seeks when the clock
    // was moved away from it. The pane never moves the clock.
    bool FollowGroupClock(std::uint32_t stamp) {
        const std::int64_t at = groupStartMs_ + stamp;
        std::atomic<std::int64_t>& next = group_->nextPictureMs[pane_.pane];
        for (;;) {
            if (Stopped()) return false;
            const GroupAnchor anchor = group_->Get();
            const std::int64_t now = PlayClockUs();
            const std::int64_t clock = anchor.RecorderMsAt(now);
            if (anchor.generation != groupGen_) {
                groupGen_ = anchor.generation;
                FollowAnchor(anchor);
                if (at > clock + kGroupAheadSeekMs && clock >= groupStartMs_) {
                    SeekToGroupClock(anchor, clock);
                    return true;
                }
            }
            if (anchor.paused && at > anchor.recorderMs) {
                next = at;
                WaitForUs(*run_.wake, kHoldWaitUs, [this] { return GroupChanged(); });
                continue;
            }
            next = -1;
            if (anchor.paused) {
                Present(stamp, now, false);
                break;
            }
            const std::int64_t due = anchor.DueAt(at);
            if (now > due + kGroupDropLateUs) {
                if (now > due + kCatchUpSeekUs) CatchUp(clock - groupStartMs_, stamp);
                ++pane_.droppedPictures;
                break;
            }
            if (WaitUntilUs(*run_.wake, due, [this] { return GroupChanged(); })) {
                Present(stamp, due, false);
                break;
            }
        }
        shownStamp_ = stamp;
        return !Stopped() && stamp < duration_;
    }

    void SeekToGroupClock(const GroupAnchor& anchor, std::int64_t clock) {
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            ZR_FileSeek(run_.videoHandle, static_cast<DWORD>(clock / 1000));
        }
        skip_.wait = 0;
        osd_.gpsFilter.Reset();
        timeline_.NoteSeek(&run_);
        FollowAnchor(anchor);
    }

    // Play by time: the recording ended, or did not open, by itself.
    void ReportToGroup() {
        const HWND driver = group_->driverWindow;
        if (!driver) return;
        const WPARAM what = static_cast<WPARAM>(pane_.pane) | (played_ ? kGroupPaneEnded : 0);
        const LPARAM where =
            static_cast<LPARAM>((std::uint64_t{entry_.result.start} << 32) |
                                (played_ ? startTime_ + shownStamp_ / 1000 : entry_.result.start));
        platform::PostMessage(driver, WM_TIME_PLAY_PANE_DONE, what, where);
    }

    void SetAnchor(std::int64_t clockUs, std::uint32_t stamp, int exponent) {
        anchor_.clockUs = clockUs;
        anchor_.stamp = stamp;
        anchor_.exponent = exponent;
        anchored_ = true;
        timeline_.Anchor(&run_, clockUs, stamp, exponent);
    }

    void Present(std::uint32_t stamp, std::int64_t due, bool redraw) {
        const int w = pictureWidth_, h = pictureHeight_;
        const std::uint8_t* luma = picture_.data();
        const std::size_t lumaSize = static_cast<std::size_t>(w) * h;
        int drawn;
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.renderLock);
            drawn = pane_.renderer.DisplayFrame(luma, luma + lumaSize, luma + lumaSize * 5 / 4, w,
                                                h, GetAspectMode());
        }
        PresentedPicture seen;
        seen.pane = pane_.pane;
        seen.stamp = stamp;
        seen.dueUs = due;
        seen.shownUs = PlayClockUs();
        seen.redraw = redraw;
        seen.drawn = drawn != 0;
        seen.recorderMs = std::int64_t{startTime_} * 1000 + stamp;
        NotifyPicture(seen);
    }

    // Paused (after a step, or by Pause): the picture stays and is drawn again every 40 ms
    // until the state changes, a seek comes (its picture is shown, then the hold goes on) or
    // the run is stopped. Play goes on from a new anchor.
    void Hold() {
        for (;;) {
            const int state = pane_.playState;
            if ((state != kPlayPausedAfterStep && state != kPlayPaused) || Stopped() ||
                run_.videoSeekRequest)
                return;
            if (anchored_) {
                anchored_ = false;
                timeline_.Invalidate(&run_);
            }
            const bool redraw = WaitForUs(*run_.wake, kHoldRedrawUs, [&] {
                return Stopped() || run_.videoSeekRequest || pane_.playState != state;
            });
            if (!redraw) continue;
            Present(shownStamp_, PlayClockUs(), true);
            pane_.OfferSnapshot(picture_.data(), pictureWidth_, pictureHeight_);
        }
    }

    void End() {
        const bool endedByItself = !run_.videoStop;
        if (endedByItself && played_)
            timeline_.Finish(&run_);
        else
            timeline_.Invalidate(&run_);
        pane_.snapshot.Cancel();
        if (played_) pane_.ClearTexts();
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.renderLock);
            pane_.renderer.Release();
            pane_.renderer.ResetSourceRect();
            pane_.renderer.SetDrawCallback(nullptr, nullptr);
        }
        overlay_.reset();
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            if (run_.videoHandle) ZR_FileClose(run_.videoHandle);
            run_.videoHandle = nullptr;
        }
        run_.videoStop = false;
        run_.videoSeekRequest = false;
        // The audio worker ends with the picture: at once when this run was stopped or never
        // played, after playing out the sound it has queued when the recording ended.
        // Play by time: the channel's next recording brings its own sound at once.
        if ((group_ || !(endedByItself && played_)) && run_.audioAlive) run_.audioStop = true;
        pane_.audioHold = 1;
        if (group_) {
            // The driver learns that this recording is done for the play, and where.
            if (endedByItself) ReportToGroup();
            return;
        }
        if (!played_) return;  // a recording that was never opened ends quietly
        pane_.speedExponent = 0;
        if (endedByItself) platform::PostMessage(Panel(), WM_PLAY_ENDED, 0, 0);
        PostPlayPosition(Panel(), pane_.PositionToken(), -2, pane_.pane);
    }

    PlayRun& run_;
    PlayChannel& pane_;
    PaneTimeline& timeline_;
    RecordingEntry entry_;
    std::wstring path_;
    KeyFrameTable keyFrames_;
    SkipState skip_;
    int lastExponent_ = 0;

    DWORD duration_ = 0, startTime_ = 0, endTime_ = 0, defaultGap_ = kMaxFrameGapMs;
    int width_ = 0, height_ = 0;
    std::int32_t pictureWidth_ = 0, pictureHeight_ = 0;
    std::vector<std::uint8_t> frame_, unscrambled_, picture_;
    std::vector<SeiItem> items_;
    std::unique_ptr<OsdOverlay> overlay_;
    OsdRunState osd_;
    int trackPoints_ = 0;

    GroupTimeline* const group_;  // null: by file, on the pane's own anchor
    std::int64_t groupStartMs_ = 0;
    std::uint64_t groupGen_ = 0;

    bool anchored_ = false;
    TimelineAnchor anchor_;
    std::uint32_t shownStamp_ = 0;
    bool played_ = false;
};

}  // namespace

void* VideoPlayThread(void* arg) {
    auto* playArg = static_cast<PlayThreadArg*>(arg);
    if (playArg && playArg->run && playArg->window >= 0 &&
        playArg->window < static_cast<int>(g_playChannels.size())) {
        VideoWorker worker(*playArg->run, *g_playChannels[playArg->window]);
        worker.Run();
    }
    mypthread::threadexit();
    return nullptr;
}
