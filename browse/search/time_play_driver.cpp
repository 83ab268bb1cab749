#include "browse/search/time_play_driver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "browse/search/search_job.h"
#include "media/stream/key_frame_index.h"
#include "platform/surface/video_pane.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/workers/group_timeline.h"
#include "playback/workers/play_clock.h"
#include "shell/private_messages.h"

namespace {

// A recording is started this long before its first picture is due, so that it is open, its
// key frames loaded and its first picture decoded by then; a jump over a gap lands this far
// before the next start for the same reason.
constexpr std::int64_t kOpenAheadMs = 300;
// The recordings are asked again this long before the end of the window of them the lists hold
// (kTimePlayWindowSeconds of recorder time ahead of the clock).
constexpr std::int64_t kRefetchAheadMs = 600000;
// The slider shows at most this much of the range.
constexpr std::uint32_t kSliderWindowSeconds = 3600;
constexpr std::int64_t kFrameMs = 40;
// A pane past its recording's index end is given this long (wall-clock time, which its work
// takes at any speed) to end by itself or to go on with the next recording offered to it.
constexpr std::int64_t kEndGraceMs = 1000;
// A recording starting at most this long after the end of the one a pane plays is offered to
// the pane's workers, to be opened ahead and played on the same run; one after a longer gap
// is started when the clock reaches it.
constexpr std::int64_t kHandOverGapMs = 3000;
// After a start or a seek the clock stands until every playing pane holds the picture due at
// it (opening a recording and making its decoder takes longer than a picture's time, more so
// for nine panes at once), at most this long. A pane waiting for the video password is not
// waited for: the others play on.
constexpr std::int64_t kReadyLimitUs = 3000000;
// A seek lands at least this long before the end of the range.
constexpr std::int64_t kEndSeekMs = 1000;

std::vector<bool> DoneFlags(const std::vector<char>& state) {
    std::vector<bool> done(state.size());
    for (std::size_t i = 0; i < state.size(); ++i) done[i] = state[i] != 0;
    return done;
}

}  // namespace

TimePlayDriver::TimePlayDriver()
    : starter([](int pane, const PaneStart& start) { return PlayPane(pane, start); }),
      stopper([](int pane) { return StopPane(pane); }),
      stopRequester([](int pane) { RequestStopPane(pane); }),
      paneWaitsOnDisk([](int pane) { return PaneWaitsOnDisk(pane); }),
      offerer([](int pane, std::uint32_t after, const RecordingEntry& next) {
          OfferNextRecording(pane, after, next);
      }),
      receiver_(std::make_unique<QWidget>()) {
    platform::SetMessageHandler(receiver_.get(), [this](UINT message, WPARAM w, LPARAM l) {
        if (message == WM_TIME_PLAY_PANE_DONE) OnPaneDone(w, l);
        if (message == WM_TIME_PLAY_FETCHED) OnFetched(w);
        return LRESULT{0};
    });
}

TimePlayDriver::~TimePlayDriver() {
    Stop();
    platform::RemoveMessageHandler(receiver_.get());
}

int TimePlayDriver::Selected() const {
    return selectedPane ? selectedPane() : g_videoGrid.GetCurrentPane();
}

bool TimePlayDriver::Start(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                           std::uint32_t to) {
    Stop();
    if (to < from) return false;
    return StartPlanned(criteria, PlanTimePlayStart(criteria, disk, from, to), from);
}

bool TimePlayDriver::StartPlanned(const TimePlayCriteria& criteria, const TimePlayStartPlan& plan,
                                  std::uint32_t from) {
    Stop();
    criteria_ = criteria;
    lists_.clear();
    disk_ = plan.disk;
    if (disk_ < 0) return false;
    rangeStart_ = plan.rangeStart;
    rangeEnd_ = plan.rangeEnd;
    fetchedFrom_ = fetchedTo_ = rangeStart_;
    TimePlayWindow window = plan.window;
    TakeWindow(window);
    return Begin(from);
}

bool TimePlayDriver::StartLists(const ChannelRecordings& lists, std::uint32_t from,
                                std::uint32_t to) {
    Stop();
    if (to < from) return false;
    criteria_ = TimePlayCriteria{};
    lists_ = lists;
    disk_ = -1;
    fetchedTo_ = std::numeric_limits<std::uint32_t>::max();  // the lists are all there is
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = -1;
    for (int pane = 0; pane < kTimePlayChannels && pane < static_cast<int>(lists.size()); ++pane) {
        Channel& c = channels_[static_cast<std::size_t>(pane)];
        for (const RecordingEntry& r : lists[static_cast<std::size_t>(pane)]) {
            if (r.result.end <= r.result.start || r.result.end <= from || r.result.start > to)
                continue;
            if (std::any_of(c.recordings.begin(), c.recordings.end(),
                            [&](const RecordingEntry& e) { return SameRecording(e, r); }))
                continue;
            c.recordings.push_back(r);
            first = std::min<std::int64_t>(first, r.result.start);
            last = std::max<std::int64_t>(last, r.result.end);
        }
        std::stable_sort(c.recordings.begin(), c.recordings.end(),
                         [](const RecordingEntry& a, const RecordingEntry& b) {
                             return a.result.start < b.result.start;
                         });
        c.state.assign(c.recordings.size(), 0);
    }
    if (last < 0) return false;
    rangeStart_ = static_cast<std::uint32_t>(std::max<std::int64_t>(from, first));
    rangeEnd_ = static_cast<std::uint32_t>(std::min<std::int64_t>(to, last));
    return Begin(from);
}

bool TimePlayDriver::StartSegments(const ChannelRecordings& lists,
                                   const std::vector<EventSegment>& segments) {
    if (segments.empty()) return false;
    if (!StartLists(lists, segments.front().start, segments.back().end)) return false;
    segments_ = segments;
    segment_ = 0;
    // The last segment ends with the recordings.
    segments_.back().end = std::min(segments_.back().end, rangeEnd_);
    return running_;
}

bool TimePlayDriver::Begin(std::uint32_t from) {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    for (const Channel& c : channels_)
        for (const RecordingEntry& r : c.recordings) {
            const std::uint32_t start = r.result.start;  // a packed field: copied, not bound
            first = std::min(first, std::int64_t{std::max(start, from)} * 1000);
        }
    if (first == std::numeric_limits<std::int64_t>::max()) return false;
    group_ = std::make_shared<GroupTimeline>();
    group_->driverWindow = receiver_.get();
    group_->Seek(first);
    windowStart_ = rangeStart_;
    windowEnd_ = WindowEndFrom(rangeStart_);
    running_ = true;
    HoldUntilReady();
    Tick();
    return running_;
}

void TimePlayDriver::HoldUntilReady() {
    if (group_->Get().paused && !holding_) return;  // paused by the user: it stays so
    group_->Pause();
    for (auto& next : group_->nextPictureMs) next = -1;
    holding_ = true;
    holdSinceUs_ = PlayClockUs();
}

void TimePlayDriver::ReleaseWhenReady() {
    if (!holding_) return;
    bool ready = true;
    for (int pane = 0; pane < kTimePlayChannels && ready; ++pane)
        if (channels_[static_cast<std::size_t>(pane)].playing >= 0 && PanePlaying(pane))
            ready = group_->nextPictureMs[pane] >= 0 || group_->awaitingPassword[pane];
    if (!ready && PlayClockUs() - holdSinceUs_ < kReadyLimitUs) return;
    holding_ = false;
    group_->Play();
    SetPanesState(kPlayPlaying);
}

void TimePlayDriver::Stop() {
    if (group_) group_->driverWindow = nullptr;
    const bool wasRunning = running_;
    running_ = false;
    for (int pane = 0; pane < kTimePlayChannels; ++pane) {
        Channel& c = channels_[static_cast<std::size_t>(pane)];
        if (wasRunning || c.playing >= 0) stopper(pane);
        c = Channel{};
    }
    starts_.clear();
    holding_ = false;
    tickAgain_ = false;
    fetching_.reset();  // what its worker brings is dropped
    ++fetchTicket_;
    awaitingWindow_ = seekAwaitingWindow_ = false;
    segments_.clear();
    segment_ = 0;
    group_.reset();
}

void TimePlayDriver::End() {
    Stop();
    if (onEnded) onEnded();
}

void TimePlayDriver::Fetch(std::int64_t ms, bool fromNextRecording) {
    if (fetching_) return;
    const std::uint32_t from = static_cast<std::uint32_t>(std::max<std::int64_t>(ms / 1000, 0));
    auto job = std::make_shared<TimePlayWindow>();
    fetching_ = job;
    StartPageJob(
        receiver_.get(), WM_TIME_PLAY_FETCHED, ++fetchTicket_,
        [job, criteria = criteria_, disk = disk_, from, rangeEnd = rangeEnd_, fromNextRecording] {
            *job = FetchTimePlayWindow(criteria, disk, from, rangeEnd, fromNextRecording);
        });
}

void TimePlayDriver::AwaitWindow() {
    if (awaitingWindow_) return;
    HoldUntilReady();
    awaitingWindow_ = true;
}

void TimePlayDriver::OnFetched(WPARAM ticket) {
    if (ticket != fetchTicket_ || !fetching_ || !running_) return;
    const std::shared_ptr<TimePlayWindow> window = std::move(fetching_);
    if (window->none) {
        End();  // nothing after the window up to the range's end
        return;
    }
    TakeWindow(*window);
    const bool seek = seekAwaitingWindow_;
    if (awaitingWindow_) holdSinceUs_ = PlayClockUs();  // the panes' time to get ready starts now
    awaitingWindow_ = seekAwaitingWindow_ = false;
    // A window that comes while a seek's round waits for a pane leaves that round a seek's.
    const bool inSeek = seeking_;
    seeking_ = seek || inSeek;
    Tick();
    seeking_ = inSeek;
}

void TimePlayDriver::TakeWindow(TimePlayWindow& window) {
    ChannelRecordings& found = window.found;
    found.resize(kTimePlayChannels);
    for (int pane = 0; pane < kTimePlayChannels; ++pane) {
        Channel& c = channels_[static_cast<std::size_t>(pane)];
        std::vector<RecordingEntry>& fresh = found[static_cast<std::size_t>(pane)];
        std::vector<char> state(fresh.size(), 0);
        int playing = -1;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            for (std::size_t k = 0; k < c.recordings.size(); ++k) {
                if (!SameRecording(fresh[i], c.recordings[k])) continue;
                state[i] = c.state[k];
                if (static_cast<int>(k) == c.playing) playing = static_cast<int>(i);
            }
        }
        if (c.playing >= 0 && playing < 0) {
            // The recording it plays lies before the new window: it stays the pane's.
            fresh.insert(fresh.begin(), c.recordings[static_cast<std::size_t>(c.playing)]);
            state.insert(state.begin(), c.state[static_cast<std::size_t>(c.playing)]);
            playing = 0;
        }
        c.recordings = std::move(fresh);
        c.state = std::move(state);
        c.playing = playing;
    }
    fetchedFrom_ = window.from;
    fetchedTo_ = window.to;  // the lists were replaced: a seek back leaves what lay after
}

void TimePlayDriver::Tick() {
    if (inTick_) {
        tickAgain_ = true;  // a report while a start waited: served when this round is done
        return;
    }
    if (!running_) return;
    inTick_ = true;
    const std::int64_t ms = group_->NowMs();
    if (ms >= std::int64_t{rangeEnd_} * 1000) {
        inTick_ = false;
        End();
        return;
    }
    SlideWindow(ms);
    if (!segments_.empty() && ms >= std::int64_t{segments_[segment_].end} * 1000) {
        // The segment is over: the next one, or the end.
        if (++segment_ >= segments_.size()) {
            inTick_ = false;
            End();
            return;
        }
        inTick_ = false;
        Seek(segments_[segment_].start);
        return;
    }
    if (awaitingWindow_) {
        inTick_ = false;  // the round is the window's when it comes
        return;
    }
    if (disk_ >= 0 && ms + kRefetchAheadMs > std::int64_t{fetchedTo_} * 1000 &&
        fetchedTo_ <= rangeEnd_)
        Fetch(ms);
    if (fetching_ && ms >= std::int64_t{fetchedTo_} * 1000) {
        // The clock reached the end of the lists before the next window came (a disk that is
        // slow or hangs): it stands for it, the panes keep what they have.
        AwaitWindow();
        inTick_ = false;
        return;
    }
    const std::int64_t graceMs = std::llround(kEndGraceMs * Pow2(group_->Get().exponent));
    bool atClock = false, ahead = false;
    std::int64_t nextStart = std::numeric_limits<std::int64_t>::max();
    // Panes that are free start first: a pane whose former worker is still ending (and must be
    // waited for) never holds up the others.
    std::array<int, kTimePlayChannels> order{};
    int placed = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int pane = 0; pane < kTimePlayChannels; ++pane)
            if (PanePlaying(pane) == (pass == 1)) order[static_cast<std::size_t>(placed++)] = pane;
    if (seeking_) {
        // The panes that leave their recording end together: each worker's end (closing its
        // decoder and its sound) runs beside the others' instead of after them.
        for (int pane = 0; pane < kTimePlayChannels; ++pane) {
            const Channel& c = channels_[static_cast<std::size_t>(pane)];
            if (c.playing >= 0 &&
                ChooseRecording(c.recordings, DoneFlags(c.state), ms) != c.playing)
                RequestStopChannel(pane);
        }
    }
    for (int pane : order) {
        if (!running_) break;
        Channel& c = channels_[static_cast<std::size_t>(pane)];
        int index = ChooseRecording(c.recordings, DoneFlags(c.state), ms);
        // The clock left the recording the pane plays (a seek): it goes. One that just reached
        // its end ends by itself in a moment and tells so; waiting for it here would hold up
        // the other channels' boundaries.
        if (c.playing >= 0 && c.playing != index) {
            const RecordingEntry& old = c.recordings[static_cast<std::size_t>(c.playing)];
            const std::int64_t endMs = std::int64_t{old.result.end} * 1000;
            if (!seeking_ && PanePlaying(pane) && ms >= endMs && ms < endMs + graceMs) {
                // It still plays: the round must not take the channel for one without a
                // recording, nor, when every pane is at such an end, the clock for one past
                // the recordings (which would end play at a boundary).
                ahead = atClock = true;
                continue;
            }
            StopChannel(pane);
            // A window from the index may have replaced the lists while the stop waited.
            if (!running_) break;
            index = ChooseRecording(c.recordings, DoneFlags(c.state), ms);
        }
        if (index < 0) {
            ClearPane(pane);
            continue;
        }
        ahead = true;
        const RecordingEntry& r = c.recordings[static_cast<std::size_t>(index)];
        const std::int64_t startMs = std::int64_t{r.result.start} * 1000;
        if (CoversMs(r, ms)) {
            atClock = true;
        } else {
            nextStart = std::min(nextStart, startMs);
            if (startMs - ms > kOpenAheadMs) ClearPane(pane);  // a gap in this channel
        }
        if (c.playing != index && startMs - ms <= kOpenAheadMs) {
            // A pane whose former run still waits on the disk starts when that run has ended,
            // the recording not taken for one that does not open.
            if (paneWaitsOnDisk && paneWaitsOnDisk(pane)) {
                atClock = true;
                continue;
            }
            StartChannel(pane, index);
        }
        if (c.playing >= 0) {
            atClock = true;
            OfferNext(pane);
        }
    }
    if (running_) {
        if (!ahead) {
            if (!fetching_ && (fetchedTo_ > rangeEnd_ || disk_ < 0)) {
                inTick_ = false;
                End();
                return;
            }
            // Nothing in this window: on from the next recording, however far ahead, once the
            // index has told where it is (or from the window on its way).
            if (!fetching_) Fetch(std::int64_t{fetchedTo_} * 1000, true);
            AwaitWindow();
            inTick_ = false;
            return;
        } else if (!atClock && nextStart - kOpenAheadMs > ms) {
            group_->Seek(nextStart - kOpenAheadMs);  // a gap in every channel
            inTick_ = false;
            Tick();  // the next recordings start now, not a tick later
            return;
        }
        HearSelected();
        ReleaseWhenReady();
    }
    inTick_ = false;
    if (tickAgain_) {
        tickAgain_ = false;
        Tick();
    }
}

void TimePlayDriver::StartChannel(int pane, int index) {
    Channel& c = channels_[static_cast<std::size_t>(pane)];
    const RecordingEntry entry = c.recordings[static_cast<std::size_t>(index)];
    PaneStart start;
    start.entry = entry;
    start.group = group_;
    start.heard = pane == Selected() && group_->Get().exponent == 0;
    c.playing = index;
    c.offered = false;
    c.ending = false;
    group_->nextPictureMs[pane] = -1;
    HearSelected();
    auto count = std::find_if(starts_.begin(), starts_.end(),
                              [&](const auto& s) { return s.first == entry.path; });
    if (count == starts_.end())
        starts_.emplace_back(entry.path, 1);
    else
        ++count->second;
    const bool started = starter(pane, start);
    if (!running_) return;  // stopped while the start waited for the pane's former workers
    if (!started) {
        // A pane whose workers do not start takes the channel's next recording. The lists may
        // have been replaced while the start waited (a window from the index): the recording
        // is looked for there.
        for (std::size_t k = 0; k < c.recordings.size(); ++k)
            if (SameRecording(c.recordings[k], entry)) c.state[k] = 2;
        c.playing = -1;
        return;
    }
    c.cleared = false;
    if (pane < static_cast<int>(g_playChannels.size()))
        g_playChannels[pane]->playState = group_->Get().paused ? kPlayPaused : kPlayPlaying;
}

void TimePlayDriver::ClearPane(int pane) {
    Channel& c = channels_[static_cast<std::size_t>(pane)];
    if (c.cleared || c.playing >= 0) return;
    // The last picture of a recording that ended by itself belongs to it until its end (its
    // pictures may stop a frame's time before it): at the range's end play ends with it shown.
    if (!seeking_ && group_->NowMs() < c.shownUntilMs) return;
    if (auto* surface = qobject_cast<platform::VideoPane*>(g_videoGrid.GetPaneHwnd(pane)))
        surface->ClearPicture();
    c.cleared = true;
}

void TimePlayDriver::StopChannel(int pane) {
    stopper(pane);
    Channel& c = channels_[static_cast<std::size_t>(pane)];
    c.playing = -1;
    c.offered = false;
    c.ending = false;
}

void TimePlayDriver::RequestStopChannel(int pane) {
    stopRequester(pane);
    channels_[static_cast<std::size_t>(pane)].ending = true;
}

void TimePlayDriver::OfferNext(int pane) {
    Channel& c = channels_[static_cast<std::size_t>(pane)];
    const RecordingEntry& current = c.recordings[static_cast<std::size_t>(c.playing)];
    const std::uint32_t after = current.result.start;
    std::int64_t endMs = std::int64_t{current.result.end} * 1000;
    // A pane behind the clock at speed goes on with the recording at the clock: those the
    // clock has passed wholly (one after another, without a gap) are left out.
    const std::int64_t clock = group_->NowMs();
    for (std::size_t k = static_cast<std::size_t>(c.playing) + 1; k < c.recordings.size(); ++k) {
        const RecordingEntry& next = c.recordings[k];
        const std::uint32_t start = next.result.start;
        if (c.state[k] != 0 || start <= after) continue;
        if (std::int64_t{start} * 1000 > endMs + kHandOverGapMs) return;
        const std::int64_t nextEndMs = std::int64_t{next.result.end} * 1000;
        if (nextEndMs <= clock && k + 1 < c.recordings.size()) {
            endMs = std::max(endMs, nextEndMs);
            continue;
        }
        if (c.offered && c.offeredAfter == after && c.offeredStart == start) return;
        c.offered = true;
        c.offeredAfter = after;
        c.offeredStart = start;
        offerer(pane, after, next);
        return;
    }
}

int TimePlayDriver::IndexOfStart(int pane, std::uint32_t start) const {
    const Channel& c = channels_[static_cast<std::size_t>(pane)];
    for (std::size_t k = 0; k < c.recordings.size(); ++k)
        if (c.recordings[k].result.start == start) return static_cast<int>(k);
    return -1;
}

void TimePlayDriver::OnPaneDone(WPARAM what, LPARAM where) {
    const int pane = static_cast<int>(what & 0xFF);
    if (!running_ || pane < 0 || pane >= kTimePlayChannels) return;
    Channel& c = channels_[static_cast<std::size_t>(pane)];
    const std::uint64_t both = static_cast<std::uint64_t>(where);
    const int index = IndexOfStart(pane, static_cast<std::uint32_t>(both >> 32));
    if (index < 0) return;
    if (index != c.playing) {
        // The next recording offered to the pane did not open: done for this play. Any other
        // report is of a recording the pane left.
        if (!(what & kGroupPaneEnded)) c.state[static_cast<std::size_t>(index)] = 2;
        return;
    }
    c.state[static_cast<std::size_t>(index)] = (what & kGroupPaneEnded) ? 1 : 2;
    if (what & kGroupPaneEnded)
        c.shownUntilMs =
            std::int64_t{c.recordings[static_cast<std::size_t>(index)].result.end} * 1000;
    c.playing = -1;
    c.offered = false;
    if (what & kGroupPaneHandedOver) {
        // The pane went on with the next recording on the same run: no start, no tick. A run
        // asked to end (a seek took the clock elsewhere while it went on) ends all the same:
        // the channel starts afresh at the clock.
        const int next = IndexOfStart(pane, static_cast<std::uint32_t>(both & 0xFFFFFFFFu));
        const bool ending = c.ending;
        c.ending = false;
        if (ending) {
            Tick();
            return;
        }
        if (next >= 0 && c.state[static_cast<std::size_t>(next)] == 0) {
            c.playing = next;
            c.cleared = false;
            OfferNext(pane);
            return;
        }
        stopper(pane);  // a recording the driver does not know of any more
    }
    Tick();  // the channel's next recording at once, not a tick later
}

void TimePlayDriver::HearSelected() {
    const int selected = Selected();
    const bool normal = group_->Get().exponent == 0;
    int playing = 0;
    for (const Channel& c : channels_) playing += c.playing >= 0;
    for (int pane = 0; pane < kTimePlayChannels && pane < static_cast<int>(g_playChannels.size());
         ++pane) {
        if (channels_[static_cast<std::size_t>(pane)].playing < 0) continue;
        g_playChannels[pane]->audioHold = pane == selected && normal ? 0 : 1;
        // The texts are the selected pane's, or those of a pane that plays alone.
        g_playChannels[pane]->textsShown = pane == selected || playing == 1;
    }
}

void TimePlayDriver::SetPanesState(int state) {
    for (int pane = 0; pane < kTimePlayChannels && pane < static_cast<int>(g_playChannels.size());
         ++pane)
        if (channels_[static_cast<std::size_t>(pane)].playing >= 0)
            g_playChannels[pane]->playState = state;
}

void TimePlayDriver::Pause() {
    if (!running_) return;
    holding_ = false;
    group_->Pause();
    SetPanesState(kPlayPaused);
}

void TimePlayDriver::Play() {
    if (!running_) return;
    holding_ = false;
    group_->Play();
    SetPanesState(kPlayPlaying);
}

void TimePlayDriver::Step() {
    if (!running_) return;
    Pause();
    const int selected = Selected();
    std::int64_t next = -1;
    if (selected >= 0 && selected < kTimePlayChannels) next = group_->nextPictureMs[selected];
    group_->StepTo(next >= 0 ? next : group_->NowMs() + kFrameMs);
}

void TimePlayDriver::SetExponent(int exponent) {
    if (!running_) return;
    exponent = std::clamp(exponent, kMinSpeedExponent, kMaxSpeedExponent);
    group_->SetExponent(exponent);
    for (int pane = 0; pane < kTimePlayChannels && pane < static_cast<int>(g_playChannels.size());
         ++pane)
        g_playChannels[pane]->speedExponent = exponent;
    HearSelected();
}

int TimePlayDriver::Exponent() const {
    return group_ ? group_->Get().exponent : 0;
}

bool TimePlayDriver::Paused() const {
    return group_ && group_->Get().paused;
}

void TimePlayDriver::Seek(std::uint32_t seconds) {
    if (!running_) return;
    seconds = std::clamp(seconds, rangeStart_, rangeEnd_);
    // A seek to the range's end lands a moment before it, so that every pane shows its last
    // pictures and play ends as at the end of a pass: ending at once would leave each pane
    // with whatever it had shown before the seek.
    const std::int64_t ms = std::max(
        std::min(std::int64_t{seconds} * 1000, std::int64_t{rangeEnd_} * 1000 - kEndSeekMs),
        std::int64_t{rangeStart_} * 1000);
    HoldUntilReady();
    group_->Seek(ms);
    seeking_ = true;
    // The panes' stops below let UI events through while they wait: a tick they bring (the
    // page's timer, a pane's report) would start a pane whose former run has not ended yet,
    // which fails, so it waits for the seek's own tick.
    const bool wasInTick = inTick_;
    inTick_ = true;
    LeaveRecordingsOffClock(ms);
    // Back over recordings that ended: they play again; a failed one stays done.
    for (Channel& c : channels_)
        for (std::size_t i = 0; i < c.recordings.size(); ++i)
            if (c.state[i] == 1 && std::int64_t{c.recordings[i].result.end} * 1000 > ms)
                c.state[i] = 0;
    if (disk_ >= 0 && (ms < std::int64_t{fetchedFrom_} * 1000 ||
                       (ms >= std::int64_t{fetchedTo_} * 1000 && fetchedTo_ <= rangeEnd_))) {
        // The lists do not tell what plays at the clock: the seek's round waits for the
        // window from it (a window on its way from elsewhere is left).
        fetching_.reset();
        Fetch(ms);
        awaitingWindow_ = seekAwaitingWindow_ = true;
        SlideWindow(ms);  // the slider shows the clock meanwhile
        inTick_ = wasInTick;
        seeking_ = false;
        return;
    }
    if (disk_ >= 0 && fetchedTo_ <= rangeEnd_ &&
        ms + kRefetchAheadMs > std::int64_t{fetchedTo_} * 1000)
        Fetch(ms);
    inTick_ = wasInTick;
    Tick();
    seeking_ = false;
}

void TimePlayDriver::LeaveRecordingsOffClock(std::int64_t ms) {
    // A seek back before the start of the recording a pane plays (into a gap of its channel,
    // or of every channel) would leave the pane holding its picture from after the seek until
    // the clock came back to it, and count it as playing, which keeps the clock from jumping
    // the gap. Such a pane leaves its recording and shows nothing until the clock reaches one;
    // the panes end together, as those a seek moves to another recording do. (A pane whose
    // recording the clock passed is left as a seek forward leaves it, by the tick.)
    std::array<bool, kTimePlayChannels> off{};
    for (int pane = 0; pane < kTimePlayChannels; ++pane) {
        const Channel& c = channels_[static_cast<std::size_t>(pane)];
        off[static_cast<std::size_t>(pane)] =
            c.playing >= 0 &&
            std::int64_t{c.recordings[static_cast<std::size_t>(c.playing)].result.start} * 1000 >
                ms;
        if (off[static_cast<std::size_t>(pane)]) RequestStopChannel(pane);
    }
    for (int pane = 0; pane < kTimePlayChannels && running_; ++pane) {
        if (!off[static_cast<std::size_t>(pane)]) continue;
        StopChannel(pane);
        ClearPane(pane);
    }
}

std::uint32_t TimePlayDriver::WindowEndFrom(std::uint32_t start) const {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{start} + kSliderWindowSeconds, rangeEnd_));
}

void TimePlayDriver::SlideWindow(std::int64_t ms) {
    const std::uint32_t clock = std::clamp(
        static_cast<std::uint32_t>(std::max<std::int64_t>(ms / 1000, 0)), rangeStart_, rangeEnd_);
    // At its end the window moves on to start at the clock; a seek back before it (the Left
    // key) brings it back to the clock as well.
    if ((clock >= windowEnd_ && windowEnd_ < rangeEnd_) || clock < windowStart_) {
        windowStart_ = clock;
        windowEnd_ = WindowEndFrom(clock);
    }
}

void TimePlayDriver::Window(std::uint32_t* from, std::uint32_t* to) const {
    *from = windowStart_;
    *to = windowEnd_;
}

std::int64_t TimePlayDriver::ClockMs() const {
    return group_ ? group_->NowMs() : std::int64_t{rangeStart_} * 1000;
}

const RecordingEntry* TimePlayDriver::PaneRecording(int pane) const {
    if (pane < 0 || pane >= kTimePlayChannels) return nullptr;
    const Channel& c = channels_[static_cast<std::size_t>(pane)];
    return c.playing >= 0 ? &c.recordings[static_cast<std::size_t>(c.playing)] : nullptr;
}

int TimePlayDriver::StartsOf(const std::string& path) const {
    for (const auto& s : starts_)
        if (s.first == path) return s.second;
    return 0;
}
