#include "playback/workers/video_play_thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "media/codecs/decoded_picture.h"
#include "media/container/zr_file.h"
#include "media/core/scratch_bytes.h"
#include "media/core/str_convert.h"
#include "media/disk/recording_check.h"
#include "media/stream/key_frame_index.h"
#include "media/stream/sei_private_data.h"
#include "platform/window_messages.h"
#include "playback/context/disk_call_mark.h"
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
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"
#include "shell/settings.h"

namespace {

constexpr std::size_t kFrameBufferSize = 2097152;
// One 1280 x 1024 planar 4:2:0 picture; a larger one counts as a failed decode and is skipped.
constexpr std::size_t kLargestPictureBytes = 1966080;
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
// Play by time: the channel's next recording is opened and its key frames loaded once the
// current one has this little left (and this much more for each pane number, so that panes
// with boundaries at one moment do not all open at once), so that its first picture comes at
// its moment.
constexpr std::uint32_t kOpenNextAheadMs = 3000;
constexpr std::uint32_t kOpenNextPerPaneMs = 250;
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

// A recording opened by the worker, with what the play loop needs of it.
struct OpenedRecording {
    MediaFileHandle* handle = nullptr;
    RecordingEntry entry;
    KeyFrameTable keyFrames;
    DWORD duration = 0, startTime = 0, endTime = 0, defaultGap = kMaxFrameGapMs;
    int width = 0, height = 0;
    // Its first picture, decoded ahead (in the worker's next-picture buffer), with its
    // private data; the handle is then past it.
    bool firstReady = false;
    std::uint32_t firstStamp = 0;
    int firstWidth = 0, firstHeight = 0, firstLength = 0;
    std::vector<SeiItem> firstItems;
    // ZR_FileOpen failed, with the system's error number.
    bool openFailed = false;
    int openError = 0;
};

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
            while (!Stopped() && (PlayOneFrame() || HandOver())) {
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
            frame_.resize(kFrameBufferSize);
            unscrambled_.resize(kFrameBufferSize);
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
        OpenedRecording first;
        bool opened;
        {
            DiskCallMark mark(run_.videoDiskCallUs);
            opened = OpenRecording(entry_, &first);
        }
        if (!opened) {
            unopened_ = first.openFailed;
            openError_ = first.openError;
            return false;
        }
        Adopt(&first);
        CloseFormer();
        played_ = true;
        if (group_) SeekIntoGroupClock();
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
        // A recording of one picture has no duration; its picture is still shown.
        return (duration_ != 0 || HasPictures()) && !Stopped();
    }

    bool HasPictures() {
        DiskCallMark mark(run_.videoDiskCallUs);
        std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
        return ZR_FileGetVideoFrameCount(run_.videoHandle) != 0;
    }

    // Opens `entry` apart from the one playing: the handle, the key frames, the properties.
    bool OpenRecording(const RecordingEntry& entry, OpenedRecording* opened) {
        const std::wstring path = Utf8ToWide(entry.path.c_str());
        const std::int64_t base = entry.result.start_offset;
        opened->entry = entry;
        // A listed recording whose disk was swapped: another recording lies at its place.
        if (CheckRecordingAtPath(entry) == RecordingAtPath::Other) return false;
        opened->handle = ZR_FileOpen(path.c_str(), base, kZrFileRead);
        if (!opened->handle) {
            opened->openFailed = true;
            opened->openError = errno;
            return false;
        }
        LoadKeyFrameTable(path.c_str(), base, &opened->keyFrames, pane_.pane);
        MediaFileHandle* h = opened->handle;
        opened->duration = ZR_FileGetDuration(h);
        opened->startTime = ZR_FileGetStartTime(h);
        opened->endTime = ZR_FileGetEndTime(h);
        opened->width = ZR_FileGetWidth(h);
        opened->height = ZR_FileGetHeight(h);
        const DWORD frames = ZR_FileGetVideoFrameCount(h);
        opened->defaultGap =
            frames == 0 ? kMaxFrameGapMs : std::min(opened->duration / frames, kMaxFrameGapMs);
        return true;
    }

    // The opened recording becomes the one played; the former one's handle is closed later
    // (CloseFormer), when the new one's first picture is out.
    void Adopt(OpenedRecording* opened) {
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            former_ = run_.videoHandle;
            run_.videoHandle = opened->handle;
            run_.videoStartSecond = opened->startTime;
        }
        opened->handle = nullptr;
        entry_ = opened->entry;
        keyFrames_ = std::move(opened->keyFrames);
        duration_ = opened->duration;
        startTime_ = opened->startTime;
        endTime_ = opened->endTime;
        width_ = opened->width;
        height_ = opened->height;
        defaultGap_ = opened->defaultGap;
        groupStartMs_ = std::int64_t{startTime_} * 1000;
    }

    void CloseFormer() {
        if (former_) ZR_FileClose(former_);
        former_ = nullptr;
    }

    // Play by time: opened ahead of its start (a boundary), the recording waits for its first
    // picture's moment; opened inside, it goes on from the key frame at or before the clock.
    // True when it sought.
    bool SeekIntoGroupClock() {
        const std::int64_t clock = group_->NowMs();
        if (clock <= groupStartMs_) return false;
        DiskCallMark mark(run_.videoDiskCallUs);
        std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
        ZR_FileSeek(run_.videoHandle, static_cast<DWORD>(clock / 1000));
        return true;
    }

    // Play by time, near the end of the recording: the channel's next one, when the driver
    // offered it, is opened now, on a helper thread beside the pictures (opening it, loading
    // its key frames and making its decoder take several pictures' time). One that does not
    // open is told to the driver as soon as that is known, so that it is done for the play.
    // `atEnd`: the recording has ended (the offer came late, or the container is shorter than
    // its index): the opening is waited for.
    void PrepareNext(bool atEnd = false) {
        if (opener_.joinable()) {
            if (atEnd || openerDone_) FinishOpening();
            return;
        }
        const std::uint32_t ahead =
            kOpenNextAheadMs + kOpenNextPerPaneMs * static_cast<std::uint32_t>(pane_.pane);
        if (nextTried_ || (!atEnd && shownStamp_ + ahead < duration_)) return;
        RecordingEntry next;
        if (!run_.TakeNext(entry_.result.start, &next)) return;
        nextTried_ = true;
        openerDone_ = false;
        opener_ = std::thread([this, next] {
            // A recording that does not open leaves no handle, only its entry.
            if (OpenRecording(next, &next_)) DecodeFirstPicture(&next_);
            openerDone_ = true;
        });
        if (atEnd) FinishOpening();
    }

    // The helper thread has opened the next recording, or failed to.
    void FinishOpening() {
        if (!opener_.joinable()) return;
        {
            DiskCallMark mark(run_.videoDiskCallUs);
            opener_.join();
        }
        if (!next_.handle) {
            if (next_.openFailed) TellUnopened(next_.entry, next_.openError);
            ReportNextFailed(next_.entry);
        }
    }

    // Play by time: the channel's recording cannot be read as one; the panel tells it, once
    // for the play, and the other panes play on.
    void TellUnopened(const RecordingEntry& entry, int systemError) {
        PlayUnreadRecord record;
        record.kind = PlayUnreadRecord::Kind::Unopened;
        record.path = entry.path;
        record.systemError = systemError;
        record.pane = pane_.pane;
        PostPlayUnread(Panel(), record);
    }

    // Making a handle's decoder and decoding its first picture take far longer than a
    // picture's time: a recording opened ahead has its first picture decoded now, into
    // buffers of its own (the picture shown stays). A protected first frame waits for its turn.
    void DecodeFirstPicture(OpenedRecording* opened) {
        MediaFileHandle* h = opened->handle;
        try {
            nextFrame_.resize(kFrameBufferSize);
        } catch (const std::bad_alloc&) {
            ZR_FileSeekMs(h, 0);
            return;
        }
        DWORD stamp = 0, duration = 0;
        BYTE type = 0;
        WORD width = 0, height = 0;
        std::uint8_t* frame = nextFrame_.data();
        int length = ZR_FileReadVideoFrame(h, frame, static_cast<DWORD>(nextFrame_.size()), &stamp,
                                           &duration, &type);
        const bool plain =
            length >= 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 1;
        if (plain) length = TakePrivateData(frame, length, &nextScratch_, &opened->firstItems);
        if (plain && length > 0 &&
            ZR_FileDecodeVideoInPlace(h, type >= 3 ? 3 : 0, frame, static_cast<DWORD>(length),
                                      &nextPicture_, &width, &height) == 0 &&
            Showable(nextPicture_)) {
            opened->firstReady = true;
            opened->firstStamp = stamp;
            opened->firstWidth = width;
            opened->firstHeight = height;
            opened->firstLength = static_cast<int>(nextPicture_.Planes().PackedBytes());
            return;
        }
        nextPicture_.Reset();
        ZR_FileSeekMs(h, 0);
    }

    // Cuts the private-data unit out of `frame` (its items into `items`, empty when it has
    // none); the frame's new length.
    static int TakePrivateData(std::uint8_t* frame, int length, std::vector<SeiItem>* scratch,
                               std::vector<SeiItem>* items) {
        items->clear();
        int unitAt = 0, unitLength = 0;
        if (ExtractSeiItems(frame, length, &unitAt, &unitLength, scratch) > 0 && unitLength > 3 &&
            !scratch->empty()) {
            *items = *scratch;
            std::memmove(frame + unitAt, frame + unitAt + unitLength,
                         static_cast<std::size_t>(length - unitAt - unitLength));
            length -= unitLength;
        }
        return length;
    }

    // Play by time, at the end of the recording: the pane goes on with the next one on the
    // same run. Its first picture is shown at its moment on the group's clock. False when
    // there is none: the run ends.
    bool HandOver() {
        if (!group_ || Stopped()) return false;
        PrepareNext(true);
        if (!next_.handle) return false;
        // Far behind the clock (at speed, on a busy machine) the clock has passed the whole
        // next recording too: the run ends, and the driver starts the channel's recording at
        // the clock instead of the pane going through every one in between.
        if (std::int64_t{next_.entry.result.end} * 1000 <= group_->NowMs()) return false;
        const std::uint32_t former = entry_.result.start;
        OpenedRecording next = std::move(next_);
        next_ = OpenedRecording{};
        nextTried_ = false;
        Adopt(&next);
        {
            std::lock_guard<std::mutex> hold(pane_.entryLock);
            pane_.videoEntry = entry_;
        }
        run_.wake->Notify();  // a sound worker at its recording's end goes on with this one
        SetLastFileName(TrackName(entry_.busNumber));
        if (g_mapTracking)
            platform::PostMessage(Panel(), WM_MAP_TRACK_CLEAR, PaneParam(pane_.pane), 0);
        // The new recording's track starts on an empty map.
        trackGate_.Reset();
        trackPoints_ = 0;
        skip_ = SkipState{};
        pane_.videoClock = 0;
        osd_.gpsFilter.Reset();
        shownStamp_ = 0;
        groupGen_ = 0;  // the pane's time line follows the new recording's start
        const bool sought = SeekIntoGroupClock();
        pane_.position = 0;
        pane_.duration = duration_;
        const HWND driver = group_->driverWindow;
        if (driver)
            platform::PostMessage(
                driver, WM_TIME_PLAY_PANE_DONE,
                static_cast<WPARAM>(pane_.pane) | kGroupPaneEnded | kGroupPaneHandedOver,
                static_cast<LPARAM>((std::uint64_t{former} << 32) | entry_.result.start));
        if (!next.firstReady || sought) {
            nextPicture_.Reset();
            CloseFormer();
            return true;
        }
        // The first picture was decoded ahead: it is shown at its moment, then the former
        // recording is closed, in the time before the next picture.
        picture_.Swap(nextPicture_);
        nextPicture_.Reset();  // the former recording's last picture
        pictureShown_ = formerShown_ = false;
        pictureWidth_ = pane_.pictureWidth = next.firstWidth;
        pictureHeight_ = pane_.pictureHeight = next.firstHeight;
        pane_.pictureSize = next.firstLength;
        ReportPictureSize();
        Report(ReadTexts(next.firstItems, true));
        pane_.position = next.firstStamp;
        FollowGroupClock(next.firstStamp);
        CloseFormer();
        return !Stopped();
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
            DiskCallMark mark(run_.videoDiskCallUs);
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            std::uint32_t clock = pane_.videoClock;
            read = ReadFrameFast(exponent, run_.videoHandle, keyFrames_, frame_.data(),
                                 frame_.size(), &info, &skip_, &clock, pane_.pane);
            pane_.videoClock = clock;
        }
        if (info.readError != 0) TellUnread(info, read == 0 && info.bytes > 0);
        if (read != 0 || info.bytes <= 0) {
            readFailed_ = true;
            return false;
        }
        int length = info.bytes;
        if (info.frameType != 0 && !Unscramble(&length)) return false;
        if (Stopped()) return false;

        length = TakePrivateData(frame_.data(), length, &pane_.seiItems, &items_);
        if (length <= 0) return false;

        const bool decoded = Decode(info.frameType, length);
        Report(ReadTexts(items_, decoded));
        if (!decoded) return !Stopped();
        pane_.position = info.timeStamp;
        if (group_) return FollowGroupClock(info.timeStamp);
        g_playerPanelLink.frameSecond = startTime_ + info.timeStamp / 1000;

        bool show = true;
        const std::int64_t due = Pace(info.timeStamp, exponent, &show);
        if (!show) {
            ++pane_.droppedPictures;
            return GoesOn(info.timeStamp);
        }
        Present(info.timeStamp, due, false);
        int expected = kPlayStep;
        pane_.playState.compare_exchange_strong(expected, kPlayPausedAfterStep);
        pane_.OfferSnapshot(picture_.Planes());
        Hold();
        return GoesOn(info.timeStamp);
    }

    // After the picture of `stamp`: the run goes on unless it was stopped or that was the
    // last picture. A seek asked for while the last picture was due or held (paused on it)
    // goes on from its target, as from any other picture.
    bool GoesOn(std::uint32_t stamp) const {
        return !Stopped() && (stamp < duration_ || run_.videoSeekRequest);
    }

    void Seek() {
        const DWORD target = std::min<DWORD>(pane_.seekTarget, endTime_);
        {
            DiskCallMark mark(run_.videoDiskCallUs);
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            ZR_FileSeek(run_.videoHandle, target);
        }
        skip_.wait = 0;
        osd_.gpsFilter.Reset();
        anchored_ = false;
        // The seek is noted before the request is cleared: the sound worker waits for the
        // request to be gone and then takes the anchor, which must not be the one from before.
        timeline_.NoteSeek(&run_);
        run_.videoSeekRequest = false;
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
        if (!group_) return AwaitVideoPassword(run_.videoStop);
        group_->awaitingPassword[pane_.pane] = true;
        const bool accepted = AwaitVideoPassword(run_.videoStop);
        group_->awaitingPassword[pane_.pane] = false;
        return accepted;
    }

    bool Decode(std::uint8_t frameType, int length) {
        int result;
        formerShown_ = false;  // the decode may replace the picture kept in decoded_
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            result =
                ZR_FileDecodeVideoInPlace(run_.videoHandle, frameType >= 3 ? 3 : 0, frame_.data(),
                                          static_cast<DWORD>(length), &decoded_, nullptr, nullptr);
        }
        // A picture that fails keeps the one shown before.
        if (result != 0 || !Showable(decoded_)) return false;
        picture_.Swap(decoded_);
        formerShown_ = pictureShown_;
        pictureShown_ = false;
        pictureWidth_ = picture_.Planes().width;
        pictureHeight_ = picture_.Planes().height;
        pane_.pictureWidth = pictureWidth_;
        pane_.pictureHeight = pictureHeight_;
        pane_.pictureSize = static_cast<int>(picture_.Planes().PackedBytes());
        ReportPictureSize();
        return true;
    }

    // A picture of a size the pane shows: no larger than the largest recorder picture.
    static bool Showable(const DecodedPicture& picture) {
        return !picture.Empty() && picture.Planes().PackedBytes() <= kLargestPictureBytes;
    }

    // The frame's texts into the pane's slots. Play by time shows them on the selected pane
    // only while another pane plays beside it (the driver decides, textsShown).
    OsdFrameResult ReadTexts(const std::vector<SeiItem>& items, bool decoded) {
        const OsdFrameResult result =
            ApplyFrameItems(pane_, items, pictureWidth_, pictureHeight_, decoded, osd_);
        if (group_ && !pane_.textsShown) pane_.HideTexts();
        return result;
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
        if (texts.gpsAccepted && g_mapTracking &&
            trackGate_.IsNew(texts.longitude, texts.latitude, texts.fixSecond)) {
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
        DiskCallMark mark(run_.videoDiskCallUs);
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
                // A snapshot while the clock stands takes the picture on screen (the one
                // held for the clock is not shown yet); a request coming during the wait
                // ends it.
                const bool asked = pane_.snapshot.Wanted();
                if (asked) pane_.snapshot.Offer(OnScreen().Planes(), pane_.CopyTexts());
                WaitForUs(*run_.wake, kHoldWaitUs, [this, asked] {
                    return GroupChanged() || (!asked && pane_.snapshot.Wanted());
                });
                continue;
            }
            next = -1;
            if (anchor.paused) {
                // Far behind a standing clock (a seek forward): on from the key frame at or
                // before it, unseen; else each picture up to the clock is shown in turn.
                if (at + kCatchUpSeekUs / 1000 < anchor.recorderMs) {
                    CatchUp(anchor.recorderMs - groupStartMs_, stamp);
                    break;
                }
                Present(stamp, now, false);
                pane_.OfferSnapshot(picture_.Planes());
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
        PrepareNext();
        return !Stopped() && stamp < duration_;
    }

    void SeekToGroupClock(const GroupAnchor& anchor, std::int64_t clock) {
        {
            DiskCallMark mark(run_.videoDiskCallUs);
            std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
            ZR_FileSeek(run_.videoHandle, static_cast<DWORD>(clock / 1000));
        }
        skip_.wait = 0;
        osd_.gpsFilter.Reset();
        timeline_.NoteSeek(&run_);
        FollowAnchor(anchor);
    }

    void ReportNextFailed(const RecordingEntry& next) {
        const HWND driver = group_->driverWindow;
        if (!driver) return;
        const std::uint64_t start = next.result.start;
        platform::PostMessage(driver, WM_TIME_PLAY_PANE_DONE, static_cast<WPARAM>(pane_.pane),
                              static_cast<LPARAM>((start << 32) | start));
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

    // The picture the pane shows: the decoded one once presented, else the one before it
    // while that is the one presented last and still kept.
    const DecodedPicture& OnScreen() const {
        return !pictureShown_ && formerShown_ ? decoded_ : picture_;
    }

    void Present(std::uint32_t stamp, std::int64_t due, bool redraw) {
        pictureShown_ = true;
        int drawn;
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.renderLock);
            drawn = pane_.renderer.DisplayPlanes(picture_.Planes(), GetAspectMode());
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
            pane_.OfferSnapshot(picture_.Planes());
        }
    }

    // A stretch of the recording could not be read: the panel tells it (once for the play),
    // with the span passed over; `goesOn` when the play goes on from `info`'s frame after it.
    // Play by time: the pane shows no picture from before the stretch meanwhile.
    void TellUnread(const FrameInfo& info, bool goesOn) {
        PlayUnreadRecord record;
        record.kind = goesOn ? PlayUnreadRecord::Kind::Skipped : PlayUnreadRecord::Kind::Ended;
        record.path = entry_.path;
        record.fromSecond = startTime_ + info.unreadFrom / 1000;
        record.toSecond = startTime_ + info.timeStamp / 1000;
        record.systemError = info.readError;
        record.pane = pane_.pane;
        if (!goesOn) {
            // Told at the end, unless the recording's disk went (its loss is told instead).
            unreadEnd_ = std::make_unique<PlayUnreadRecord>(std::move(record));
            return;
        }
        PostPlayUnread(Panel(), record);
        if (group_) ShowUnreadable();
    }

    // The play ended where nothing more could be read; `lost`: the recording's disk went.
    void TellUnreadEnd(bool lost) {
        if (unreadEnd_ && !lost) PostPlayUnread(Panel(), *unreadEnd_);
        unreadEnd_.reset();
    }

    // An empty pane with a short text that tells its recording cannot be read there, shown
    // until its next picture comes.
    void ShowUnreadable() {
        const int width = pictureWidth_ > 0 ? pictureWidth_ : width_;
        const int height = pictureHeight_ > 0 ? pictureHeight_ : height_;
        if (width <= 0 || height <= 0) return;
        const std::size_t lumaBytes = std::size_t(width) * std::size_t(height);
        try {
            blank_.resize(lumaBytes * 3 / 2);
        } catch (const std::bad_alloc&) {
            return;
        }
        std::memset(blank_.data(), 16, lumaBytes);
        std::memset(blank_.data() + lumaBytes, 128, lumaBytes / 2);
        {
            std::lock_guard<std::mutex> hold(pane_.textLock);
            for (OsdTextItem& item : pane_.texts) item.text.clear();
            OsdTextItem& line = pane_.texts[kOsdOverlayFirstSlot];
            line.visible = true;
            line.x = width / 16;
            line.y = height / 2;
            line.text = GetLangText(QStringLiteral("TextPaneUnreadable"));
        }
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.renderLock);
            pane_.renderer.DisplayPlanes(PackedPlanes(blank_.data(), width, height),
                                         GetAspectMode());
        }
        // Drawn once: the pictures after it come without the text.
        std::lock_guard<std::mutex> hold(pane_.textLock);
        pane_.texts[kOsdOverlayFirstSlot].text.clear();
    }

    // The last read failed because the recording is no longer there as it was: its file gone,
    // unreadable, or another recording in its place.
    bool LostItsDisk() const {
        if (!readFailed_) return false;
        std::error_code ec;
        if (!std::filesystem::exists(entry_.path, ec)) return true;
        return CheckRecordingAtPath(entry_) != RecordingAtPath::Same;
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
            // A file that ended by itself leaves its last picture standing, without its texts.
            if (endedByItself && played_ && !group_)
                pane_.renderer.DisplayPlanes(picture_.Planes(), GetAspectMode());
            pane_.renderer.Release();
            pane_.renderer.ResetSourceRect();
            pane_.renderer.SetDrawCallback(nullptr, nullptr);
        }
        overlay_.reset();
        {
            // Closing a file is a call on its disk too: a stop does not wait for one that
            // hangs.
            DiskCallMark closing(run_.videoDiskCallUs);
            {
                std::lock_guard<std::recursive_mutex> hold(pane_.videoLock);
                if (run_.videoHandle) ZR_FileClose(run_.videoHandle);
                run_.videoHandle = nullptr;
                run_.videoStartSecond = 0;
            }
            if (opener_.joinable()) opener_.join();
            if (next_.handle) ZR_FileClose(next_.handle);
            next_.handle = nullptr;
            CloseFormer();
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
            if (endedByItself) {
                if (!played_ && unopened_) TellUnopened(entry_, openError_);
                const bool lost = played_ && LostItsDisk();
                if (lost)
                    platform::PostMessage(Panel(), WM_PLAY_ENDED, kPlayLostInTimePlay,
                                          static_cast<LPARAM>(pane_.pane));
                TellUnreadEnd(lost);
                ReportToGroup();
            }
            return;
        }
        if (!played_) {
            // The panel tells why a recording did not open; a stopped run ends quietly.
            if (endedByItself && unopened_)
                platform::PostMessage(Panel(), WM_PLAY_UNOPENED, static_cast<WPARAM>(openError_),
                                      static_cast<LPARAM>(pane_.pane));
            return;
        }
        // The pane stands at its start at x 1, where Play takes the file up again; the panel's
        // timer shows that position until then.
        pane_.speedExponent = 0;
        pane_.position = 0;
        if (endedByItself) {
            const bool lost = LostItsDisk();
            platform::PostMessage(Panel(), WM_PLAY_ENDED, lost ? kPlayEndedUnreadable : 0,
                                  static_cast<LPARAM>(pane_.pane));
            TellUnreadEnd(lost);
        }
        PostPlayPosition(Panel(), pane_.PositionToken(), -2, pane_.pane);
    }

    PlayRun& run_;
    PlayChannel& pane_;
    PaneTimeline& timeline_;
    RecordingEntry entry_;
    KeyFrameTable keyFrames_;
    SkipState skip_;
    int lastExponent_ = 0;

    DWORD duration_ = 0, startTime_ = 0, endTime_ = 0, defaultGap_ = kMaxFrameGapMs;
    int width_ = 0, height_ = 0;
    std::int32_t pictureWidth_ = 0, pictureHeight_ = 0;
    ScratchBytes frame_, unscrambled_;
    ScratchBytes blank_;         // the empty picture of a pane whose recording cannot be read there
    DecodedPicture picture_;     // the picture shown last, held in the decoder's buffers
    DecodedPicture decoded_;     // the decode's own: the picture shown before the last one
    bool pictureShown_ = false;  // picture_ has been presented
    bool formerShown_ = false;   // decoded_ holds the picture presented before picture_
    std::vector<SeiItem> items_;
    std::unique_ptr<OsdOverlay> overlay_;
    OsdRunState osd_;
    int trackPoints_ = 0;
    TrackPointGate trackGate_;  // each fix reaches the map once

    GroupTimeline* const group_;  // null: by file, on the pane's own anchor
    std::int64_t groupStartMs_ = 0;
    std::uint64_t groupGen_ = 0;
    // Play by time: the channel's next recording, opened ahead by the opener thread; next_
    // and the buffers below are the opener's from its start until it is joined.
    std::thread opener_;
    std::atomic<bool> openerDone_{false};
    OpenedRecording next_;
    bool nextTried_ = false;
    std::vector<SeiItem> nextScratch_;
    ScratchBytes nextFrame_;
    DecodedPicture nextPicture_;         // the next recording's first picture
    MediaFileHandle* former_ = nullptr;  // the recording played before, still to be closed

    bool anchored_ = false;
    TimelineAnchor anchor_;
    std::uint32_t shownStamp_ = 0;
    bool played_ = false;
    bool readFailed_ = false;
    std::unique_ptr<PlayUnreadRecord> unreadEnd_;  // nothing could be read after a stretch
    bool unopened_ = false;  // the recording to play did not open, for openError_
    int openError_ = 0;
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
