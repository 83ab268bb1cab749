#include "playback/workers/audio_play_thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/audio/equalizer.h"
#include "media/audio/pcm_compensator.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "playback/context/disk_call_mark.h"
#include "playback/context/play_channel.h"
#include "playback/workers/group_timeline.h"
#include "playback/workers/pane_timeline.h"
#include "playback/workers/play_clock.h"
#include "playback/workers/play_observer.h"
#include "playback/workers/player_panel_link.h"
#include "playback/workers/sound_clock_follower.h"
#include "playback/workers/sound_queue.h"
#include "shell/audio_settings.h"

namespace {

constexpr std::size_t kReadBufferSize = 2048;
// A decoded voice frame can hold 8 times its coded bytes (4-bit codes to 16-bit samples) and
// one block of the output takes 16384 bytes.
constexpr std::size_t kPcmBufferSize = kReadBufferSize * 8;
// Consecutive frames go to the output in blocks of this much sound (one output buffer each),
// and each block is pushed this long before it is due: the output holds 120 to 200 ms. What
// the output's clock plays slower or faster than the picture's is made up by playing each
// block a little shorter or longer (SoundClockFollower).
constexpr DWORD kBlockMs = 80;
constexpr std::size_t kBlockBytes = 16384;
constexpr std::int64_t kLeadUs = 120000;
// Sound due longer ago than this is not pushed any more.
constexpr std::int64_t kLateUs = 40000;
// Sound read this far ahead of the picture, or the second figure behind it, is sought again
// to the picture; less behind is read and dropped, which is quicker than a seek.
constexpr std::int64_t kAheadResyncUs = 1250000;
constexpr std::int64_t kBehindResyncUs = 4000000;
// The last resort: this often the sound heard is compared with the picture, and sought to it
// again when it is further off than the second figure.
constexpr std::int64_t kHeardCheckUs = 2500000;
constexpr double kHeardOffMs = 1250;
// The most silence put before the first block after a seek, so that it is heard at its moment.
constexpr double kMaxLeadInMs = 250;
// Above this much unplayed sound the output is taken to be stuck: the worker waits rather
// than block in a push.
constexpr std::int64_t kMaxQueuedMs = 2000;
constexpr std::int64_t kDefaultFrameUs = 40000;
// Play by time: the sound of a recording still to come is read from its start this long
// before the group's clock reaches it.
constexpr std::int64_t kGroupLeadMs = 1000;

// Decoded sound of consecutive frames, waiting to be pushed as one block.
struct SoundBlock {
    std::vector<BYTE> bytes;  // kBlockBytes
    std::size_t length = 0;
    DWORD stamp = 0;  // of its first frame
    DWORD ms = 0;

    bool Empty() const { return length == 0 && ms == 0; }
    void Clear() {
        length = 0;
        ms = 0;
    }
};

class AudioWorker {
  public:
    AudioWorker(PlayRun& run, PlayChannel& pane)
        : run_(run),
          pane_(pane),
          timeline_(GetPaneTimeline(pane.pane)),
          group_(run.arg.group.get()) {}

    // The pane's audio hold is set by whoever starts the run (pane_runner.h): a worker that
    // lifted its own hold as it got going could leave two panes heard after quick starts.
    // Play by time: at the end of its recording the sound goes on with the channel's next one,
    // as the picture does.
    void Run() {
        if (SetUp()) {
            do {
                Play();
            } while (NextRecording());
        }
        End();
    }

  private:
    bool Stopped() const { return run_.audioStop; }

    bool SetUp() {
        const RecordingEntry& entry = run_.arg.entry;
        if (!run_.arg.localFile &&
            !g_playerPanelLink.TimeWindowOverlaps(entry.result.start, entry.result.end))
            return false;
        try {
            frame_.assign(kReadBufferSize, 0);
            pcm_.assign(kPcmBufferSize, 0);
            block_.bytes.assign(kBlockBytes, 0);
            out_.assign(kBlockBytes, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        {
            DiskCallMark mark(run_.audioDiskCallUs);
            std::lock_guard<std::recursive_mutex> hold(pane_.audioLock);
            run_.audioHandle = OpenTrack(entry);
            if (!run_.audioHandle) return false;
            run_.audioStartSecond = startTime_;
        }
        pane_.duration = duration_;
        if (Stopped()) return false;

        CNetDvrAudioPlayer& player = pane_.audioPlayer;
        if (!pane_.playerCreated) {
            player.Create();
            pane_.playerCreated = true;
        }
        player.Stop();
        player.SetFormat(bits_, rate_);
        player.SetMute(TRUE);
        muted_ = true;
        player.Run();
        played_ = true;
        if (Stopped()) return false;
        pane_.ReplaceEq(static_cast<std::int32_t>(rate_));
        TakeFormat();
        return !Stopped();
    }

    void TakeFormat() {
        bytesPerMs_ = std::max<std::int64_t>(1, rate_ * std::max<int>(bits_ / 8, 1) / 1000);
        compensator_.Open(bits_, rate_);
    }

    // Opens the sound of `entry` and takes its properties; null when it has none.
    MediaFileHandle* OpenTrack(const RecordingEntry& entry) {
        const std::wstring path = Utf8ToWide(entry.path.c_str());
        MediaFileHandle* h = ZR_FileOpen(path.c_str(), entry.result.start_offset, kZrFileRead);
        if (h && !ZR_FileHasAudio(h)) {
            ZR_FileClose(h);
            h = nullptr;
        }
        if (!h) return nullptr;
        duration_ = ZR_FileGetDuration(h);
        startTime_ = ZR_FileGetStartTime(h);
        endTime_ = ZR_FileGetEndTime(h);
        bits_ = ZR_FileGetAudioBits(h);
        rate_ = ZR_FileGetAudioSampleRate(h);
        entryStart_ = entry.result.start;
        atStart_ = true;
        return h;
    }

    // Play by time: the picture went on with a later recording of the channel (while this
    // pane was not heard, the sound stayed where it was); `entry` gets it.
    bool VideoAhead(RecordingEntry* entry = nullptr) const {
        if (!group_) return false;
        std::lock_guard<std::mutex> hold(pane_.entryLock);
        const std::uint32_t start = pane_.videoEntry.result.start;
        if (start <= entryStart_) return false;
        if (entry) *entry = pane_.videoEntry;
        return true;
    }

    // Play by time, at the end of the track: goes on with the sound of the recording the
    // picture went on with, or of the channel's next one offered by the driver (the sound is
    // queued ahead of the picture, so it usually gets there first), waiting for either while
    // the picture plays on. False when the run ends instead, or the next one has no sound.
    bool NextRecording() {
        if (!group_ || !played_) return false;
        RecordingEntry next;
        // The offer, the picture's hand-over, stop and the picture's end all signal the wake.
        while (!VideoAhead(&next) && !run_.TakeNext(entryStart_, &next)) {
            if (Stopped() || PictureFinished()) return false;
            WaitForUs(*run_.wake, kWakeRecheckUs, [&] {
                return Stopped() || PictureFinished() || VideoAhead() ||
                       run_.TakeNext(entryStart_, &next);
            });
        }
        const WORD bits = bits_;
        const DWORD rate = rate_;
        MediaFileHandle* h;
        {
            DiskCallMark mark(run_.audioDiskCallUs);
            h = OpenTrack(next);
        }
        {
            std::lock_guard<std::recursive_mutex> hold(pane_.audioLock);
            ZR_FileClose(run_.audioHandle);
            run_.audioHandle = h;
            run_.audioStartSecond = h ? startTime_ : 0;
        }
        if (!h) return false;
        lastStamp_ = 0;
        if (bits != bits_ || rate != rate_) {
            CNetDvrAudioPlayer& player = pane_.audioPlayer;
            player.Stop();
            player.SetFormat(bits_, rate_);
            player.Run();
            pane_.ReplaceEq(static_cast<std::int32_t>(rate_));
            TakeFormat();
        }
        return !Stopped();
    }

    void Play() {
        bool resync = true;
        while (!Stopped() && !PictureFinished() && lastStamp_ < duration_ && !VideoAhead()) {
            if (run_.audioSeekRequest) {
                // What was queued for the old place is not heard.
                ClearQueuedSound(pane_.audioPlayer);
                Seek(std::min<DWORD>(pane_.seekTarget, endTime_));
                run_.audioSeekRequest = false;
                resync = true;
            }
            if (!Audible()) {
                Hold();
                resync = true;
                continue;
            }
            if (resync) {
                block_.Clear();
                ClearSound();
                if (!Resync()) continue;
                resync = false;
                justSought_ = true;
            }
            DWORD stamp = 0, frameDuration = 0, pcmLength = 0;
            if (!ReadFrame(&stamp, &frameDuration, &pcmLength)) break;
            lastStamp_ = stamp;
            // A frame that does not continue the block closes it.
            if (!block_.Empty() && (stamp != block_.stamp + block_.ms ||
                                    block_.length + pcmLength > block_.bytes.size())) {
                if (!Deliver()) {
                    resync = true;
                    continue;
                }
            }
            Append(stamp, frameDuration, pcmLength);
            if (block_.ms >= kBlockMs && !Deliver()) resync = true;
        }
        // The end of the track: what was gathered is still heard.
        if (!Stopped() && !PictureFinished() && !block_.Empty() && Audible()) Deliver();
    }

    // Reads and decodes the next audio frame into pcm_; false at the end or on an error. Frames
    // the disk cannot read (a bad sector) are passed over, as the picture passes over them.
    bool ReadFrame(DWORD* stamp, DWORD* frameDuration, DWORD* pcmLength) {
        for (;;) {
            int error = 0;
            {
                DiskCallMark mark(run_.audioDiskCallUs);
                std::lock_guard<std::recursive_mutex> hold(pane_.audioLock);
                const int read =
                    ZR_FileReadAudioFrame(run_.audioHandle, frame_.data(),
                                          static_cast<DWORD>(frame_.size()), stamp, frameDuration);
                if (read > 0) {
                    atStart_ = false;
                    return ZR_FileDecodeAudio(run_.audioHandle, frame_.data(),
                                              static_cast<DWORD>(read), pcm_.data(),
                                              static_cast<DWORD>(pcm_.size()), pcmLength) == 0;
                }
                if (!ZR_FileGetAudioReadFault(run_.audioHandle, &error)) return false;
            }
            // Each try reads the next frame, so the walk ends with the track.
            if (error == 0 || Stopped()) return false;
        }
    }

    // Adds the decoded frame to the block, through the equalizer when it is on.
    void Append(DWORD stamp, DWORD frameDuration, DWORD pcmLength) {
        if (block_.Empty()) block_.stamp = stamp;
        BYTE* out = block_.bytes.data() + block_.length;
        if (g_eqEnabled == 1) {
            std::lock_guard<std::mutex> hold(pane_.eqLock);
            if (bits_ == 8) {
                EqProcess8(pane_.eq, out, pcm_.data(), static_cast<std::int32_t>(pcmLength), 1);
            } else if (bits_ == 16) {
                EqProcess16(pane_.eq, reinterpret_cast<std::int16_t*>(out),
                            reinterpret_cast<const std::int16_t*>(pcm_.data()),
                            static_cast<std::int32_t>(pcmLength / 2), 1);
            } else {
                pcmLength = 0;  // no other sample width goes through the equalizer
            }
        } else {
            std::memcpy(out, pcm_.data(), pcmLength);
        }
        block_.length += pcmLength;
        block_.ms += frameDuration > 0 ? frameDuration : kDefaultFrameUs / 1000;
    }

    // Heard only at normal speed, while the pane plays and is the one to be heard.
    bool Audible() const {
        const int state = pane_.playState;
        return pane_.speedExponent == 0 && pane_.audioHold == 0 && state != kPlayStep &&
               state != kPlayPausedAfterStep && state != kPlayPaused;
    }

    // The picture ended by itself: nothing more is to be heard.
    bool PictureFinished() const { return timeline_.Finished(&run_); }

    bool Interrupted() const {
        return Stopped() || run_.audioSeekRequest || !Audible() || PictureFinished();
    }

    void Seek(DWORD seconds) {
        DiskCallMark mark(run_.audioDiskCallUs);
        std::lock_guard<std::recursive_mutex> hold(pane_.audioLock);
        ZR_FileSeek(run_.audioHandle, seconds);
    }

    void Mute(bool on) {
        if (muted_ == on) return;
        pane_.audioPlayer.SetMute(on ? TRUE : FALSE);
        muted_ = on;
    }

    void Hold() {
        Mute(true);
        // A pane not heard keeps no sound device open: only the heard pane has one.
        ReleaseSoundDevice(pane_.audioPlayer);
        // Blocks until it may be heard: every cause below signals the pane's wake.
        while (!Stopped() && !run_.audioSeekRequest && !Audible() && !PictureFinished())
            WaitForUs(*run_.wake, kWakeRecheckUs, [this] {
                return Stopped() || run_.audioSeekRequest || Audible() || PictureFinished();
            });
    }

    // Waits for the video's anchor at normal speed, set after the last seek the video worker
    // made, and seeks the sound to the picture shown now. False when something else came
    // first (stop, seek, hold).
    bool Resync() {
        if (group_) return ResyncToGroup();
        TimelineAnchor anchor;
        const auto ready = [&] {
            return !run_.videoSeekRequest && timeline_.Get(&run_, &anchor) &&
                   anchor.exponent == 0 && anchor.seeks == timeline_.Seeks(&run_);
        };
        // The anchor's arrival ends the wait too: it is asked for under the wake's lock, so
        // an anchor set before this worker came to wait is seen at once.
        while (!ready()) {
            if (Interrupted()) return false;
            WaitForUs(*run_.wake, kWakeRecheckUs, [&] { return Interrupted() || ready(); });
        }
        const double shown = anchor.StampAt(PlayClockUs());
        const DWORD second = shown <= 0 ? 0 : static_cast<DWORD>(shown / 1000);
        Seek(std::min<DWORD>(startTime_ + second, endTime_));
        return true;
    }

    // Play by time: the sound follows the group's clock itself, at normal speed and not paused;
    // it is sought to the clock when the clock is inside the recording, and read from its start
    // when the recording is still to come (a boundary).
    bool ResyncToGroup() {
        const std::int64_t startMs = std::int64_t{startTime_} * 1000;
        const auto ready = [&] {
            TimelineAnchor anchor;
            return Anchor(&anchor) && anchor.exponent == 0 &&
                   group_->NowMs() >= startMs - kGroupLeadMs;
        };
        while (!ready()) {
            if (Interrupted()) return false;
            // Asleep until the running clock comes within the lead, or the clock is changed.
            const GroupAnchor g = group_->Get();
            const std::int64_t until = g.paused || g.exponent != 0
                                           ? PlayClockUs() + kWakeRecheckUs
                                           : g.DueAt(startMs - kGroupLeadMs);
            WaitUntilUs(*run_.wake, until,
                        [&] { return Interrupted() || group_->Generation() != g.generation; });
        }
        const std::int64_t clock = group_->NowMs();
        if (clock > startMs)
            Seek(std::min<DWORD>(static_cast<DWORD>(clock / 1000), endTime_));
        else if (!atStart_)
            Seek(startTime_);
        return true;
    }

    // The anchor the sound is queued against: the pane's time line by file; by time the
    // group's, with stamp 0 due when the group's clock reaches the recording's start. False
    // while there is none (paused, held).
    bool Anchor(TimelineAnchor* anchor) const {
        if (!group_) return timeline_.Get(&run_, anchor);
        const GroupAnchor g = group_->Get();
        if (g.paused) return false;
        anchor->clockUs = g.DueAt(std::int64_t{startTime_} * 1000);
        anchor->stamp = 0;
        anchor->exponent = g.exponent;
        anchor->generation = g.generation;
        return true;
    }

    // Queues the block at its moment and empties it. True when it was pushed or its moment
    // has passed; false when the sound must be sought to the picture again first.
    bool Deliver() {
        const std::int64_t gapUs = std::int64_t{block_.ms} * 1000;
        for (;;) {
            if (Interrupted()) break;
            TimelineAnchor anchor;
            if (!Anchor(&anchor) || anchor.exponent != 0) break;
            const std::int64_t due = anchor.DueAt(block_.stamp);
            const std::int64_t now = PlayClockUs();
            // Right after a seek to the picture the sound is where the file lets it be: it
            // waits for the picture rather than seeking again and again.
            if (!justSought_ && (due < now - kBehindResyncUs || due > now + kAheadResyncUs)) break;
            if (due < now - kLateUs) {
                block_.Clear();
                return true;
            }
            const bool outputFull =
                QueuedSoundBytes(pane_.audioPlayer) / bytesPerMs_ > kMaxQueuedMs;
            if (now >= due - kLeadUs && !outputFull) {
                if (!Push(anchor, due)) break;
                justSought_ = false;
                block_.Clear();
                return true;
            }
            // Ahead of the picture: wait, at most one block's time before looking again.
            const std::uint64_t generation = anchor.generation;
            WaitUntilUs(*run_.wake, std::min(due - kLeadUs, now + gapUs), [&] {
                TimelineAnchor current;
                return Interrupted() || !Anchor(&current) || current.generation != generation;
            });
        }
        block_.Clear();
        return false;
    }

    // The output and the resampler start afresh: the sound goes on at another place.
    void ClearSound() {
        ClearQueuedSound(pane_.audioPlayer);
        compensator_.Reset();
        pushedSinceClear_ = false;
    }

    // How far the sound heard now is behind the picture shown now (ms; negative: ahead):
    // the end of what was pushed less what the output has not played yet.
    double HeardBehindMs(const TimelineAnchor& anchor, std::int64_t now) const {
        const double unheardMs =
            static_cast<double>(UnheardSoundBytes(pane_.audioPlayer)) / bytesPerMs_ * stampPerOut_;
        return anchor.StampAt(now) - (pushedEndStamp_ - unheardMs);
    }

    // Pushes the block, played a little shorter or longer as the output's clock asks, with
    // silence before it when it is the first after a seek. False when the sound heard is so
    // far off the picture that it must be sought to it again.
    bool Push(const TimelineAnchor& anchor, std::int64_t due) {
        CNetDvrAudioPlayer& player = pane_.audioPlayer;
        const std::int64_t now = PlayClockUs();
        const int bytesPerSample = bits_ == 8 ? 1 : 2;
        std::size_t lead = 0;
        int delta = 0;
        if (!pushedSinceClear_) {
            const double unheardMs = static_cast<double>(UnheardSoundBytes(player)) / bytesPerMs_;
            const double leadMs = std::clamp((due - now) / 1000.0 - unheardMs, 0.0, kMaxLeadInMs);
            // Room is kept for the block played a tenth longer.
            const std::size_t room =
                out_.size() - std::min(out_.size(), block_.length * 11 / 10 + 64);
            lead = std::min(static_cast<std::size_t>(leadMs * rate_ / 1000) * bytesPerSample,
                            room / bytesPerSample * bytesPerSample);
            std::memset(out_.data(), bits_ == 8 ? 0x80 : 0, lead);
            heardCheckUs_ = now;
        } else {
            const double behind = HeardBehindMs(anchor, now);
            if (now - heardCheckUs_ >= kHeardCheckUs) {
                heardCheckUs_ = now;
                if (std::abs(behind) > kHeardOffMs) return false;
            }
            const double takeOutMs = follower_.Correction(behind, block_.ms);
            delta = -static_cast<int>(std::lround(takeOutMs * rate_ / 1000));
        }
        const std::size_t made = compensator_.Process(block_.bytes.data(), block_.length, delta,
                                                      out_.data() + lead, out_.size() - lead);
        if (made > 0) stampPerOut_ = static_cast<double>(block_.length) / made;
        pushedEndStamp_ = block_.stamp + block_.ms;
        pushedSinceClear_ = true;

        Mute(false);
        const int volume = GetVolume();
        if (volume != pane_.lastVolume) {
            pane_.lastVolume = volume;
            player.SetVolume(static_cast<BYTE>(VolumeLevelOf(volume)));
        }
        player.PushPcm(out_.data(), static_cast<LONG>(lead + made));
        PushedSound pushed;
        pushed.pane = pane_.pane;
        pushed.stamp = block_.stamp;
        pushed.duration = block_.ms;
        pushed.dueUs = due;
        pushed.pushedUs = PlayClockUs();
        pushed.bytes = static_cast<std::int32_t>(lead + made);
        pushed.videoClock = pane_.videoClock;
        NotifySound(pushed);
        return true;
    }

    // At the natural end the sound already queued is played out (stop-aware), so that the
    // recording's last moments are heard.
    void PlayOut() {
        const std::int64_t limit = PlayClockUs() + (kMaxQueuedMs + 500) * 1000;
        while (!Stopped() && QueuedSoundBytes(pane_.audioPlayer) > 0 && PlayClockUs() < limit)
            WaitForUs(*run_.wake, kWaitSliceUs, [this] { return Stopped(); });
    }

    void End() {
        if (played_ && !Stopped()) PlayOut();
        pane_.audioPlayer.Stop();
        {
            // Closing a file is a call on its disk too: a stop does not wait for one that hangs.
            DiskCallMark closing(run_.audioDiskCallUs);
            std::lock_guard<std::recursive_mutex> hold(pane_.audioLock);
            if (run_.audioHandle) ZR_FileClose(run_.audioHandle);
            run_.audioHandle = nullptr;
            run_.audioStartSecond = 0;
        }
        run_.audioStop = false;
        run_.audioSeekRequest = false;
        pane_.audioHold = 1;
    }

    PlayRun& run_;
    PlayChannel& pane_;
    PaneTimeline& timeline_;
    GroupTimeline* const group_;    // null: by file, on the pane's time line
    std::uint32_t entryStart_ = 0;  // the index start second of the recording heard
    bool atStart_ = false;          // nothing read since the track was opened
    DWORD duration_ = 0, startTime_ = 0, endTime_ = 0;
    WORD bits_ = 16;
    DWORD rate_ = 8000;
    std::int64_t bytesPerMs_ = 16;
    DWORD lastStamp_ = 0;
    bool muted_ = false;
    bool justSought_ = false;
    bool played_ = false;  // the output was set up for this run
    std::vector<BYTE> frame_, pcm_;
    SoundBlock block_;
    // The block as pushed: lead-in silence and the compensated sound.
    std::vector<BYTE> out_;
    PcmCompensator compensator_;
    SoundClockFollower follower_;  // learns the output's clock; kept for the whole run
    bool pushedSinceClear_ = false;
    double pushedEndStamp_ = 0;  // ms: where the sound pushed last ends
    double stampPerOut_ = 1;     // recording ms per ms played, of the last block
    std::int64_t heardCheckUs_ = 0;
};

}  // namespace

int VolumeLevelOf(int volume) {
    return static_cast<int>(std::sqrt(static_cast<double>(std::clamp(volume, 0, 100))) * 5.5 + 45);
}

void* AudioPlayThread(void* arg) {
    auto* playArg = static_cast<PlayThreadArg*>(arg);
    if (playArg && playArg->run && playArg->window >= 0 &&
        playArg->window < static_cast<int>(g_playChannels.size())) {
        AudioWorker worker(*playArg->run, *g_playChannels[playArg->window]);
        worker.Run();
    }
    mypthread::threadexit();
    return nullptr;
}
