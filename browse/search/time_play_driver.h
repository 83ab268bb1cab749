// The play-by-time driver: plays every channel of one disk side by side on one clock (the
// group's time line, playback/workers/group_timeline.h). Run by the search page's timer on
// the UI thread: it asks the index for the recordings overlapping a window ahead of the clock,
// starts each channel's recording in its pane through the playback front door when the clock
// reaches it (at once after the previous one ended), offers each playing pane the channel's
// next recording when it follows closely (the pane's workers open it ahead and go on with it
// at its moment, on the same run), empties the pane of a channel without a recording, jumps the
// clock over a gap in every channel, and ends play once at the end of the range or of the
// recordings. A recording that does not open, or ends before its index end, is done for the play.
// Its commands (pause, play, step, speed, seek) move the clock only.
#pragma once

#include <QObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "browse/search/time_play_fetch.h"
#include "browse/search/time_play_plan.h"
#include "playback/door/play_door.h"

class GroupTimeline;

class TimePlayDriver {
  public:
    // How a pane is started and stopped; the front door's by default (tests count starts).
    using PaneStarter = std::function<bool(int pane, const PaneStart& start)>;
    using PaneStopper = std::function<bool(int pane)>;

    TimePlayDriver();
    ~TimePlayDriver();
    TimePlayDriver(const TimePlayDriver&) = delete;
    TimePlayDriver& operator=(const TimePlayDriver&) = delete;

    // Plays [from, to] seconds from the recordings of disk `disk` (-1: the first disk with a
    // recording in the range). False, with nothing started, when nothing overlaps.
    // Reads the index on the calling thread (PlanTimePlayStart, then StartPlanned).
    bool Start(const TimePlayCriteria& criteria, int disk, std::uint32_t from, std::uint32_t to);
    // Plays from a start's reads of the index made beforehand (on a worker); `from` is the
    // requested start.
    bool StartPlanned(const TimePlayCriteria& criteria, const TimePlayStartPlan& plan,
                      std::uint32_t from);
    // Plays [from, to] from given per-channel lists (a folder scan: PlayDirByTime).
    bool StartLists(const ChannelRecordings& lists, std::uint32_t from, std::uint32_t to);
    // Plays the lists segment by segment (event play): each segment from its start to its
    // end, then the next; the end after the last.
    bool StartSegments(const ChannelRecordings& lists, const std::vector<EventSegment>& segments);
    // Ends play by time: its panes stopped, the clock forgotten. Not told as an end.
    void Stop();
    bool Running() const { return running_; }
    // A window of recordings is on its way from the index (its worker).
    bool WindowPending() const { return fetching_ != nullptr; }

    // One round of the driver (the page's 100 ms timer; also run when a pane reports).
    void Tick();

    void Pause();
    void Play();
    // Paused, the clock moves to the selected pane's next picture.
    void Step();
    void SetExponent(int exponent);
    int Exponent() const;
    bool Paused() const;
    void Seek(std::uint32_t seconds);

    std::int64_t ClockMs() const;
    std::uint32_t ClockSeconds() const { return static_cast<std::uint32_t>(ClockMs() / 1000); }
    std::uint32_t RangeStart() const { return rangeStart_; }
    std::uint32_t RangeEnd() const { return rangeEnd_; }
    // The part of the range the slider shows: from the range's start, an hour long or up to
    // the range's end; once the clock reaches its end it starts again at the clock.
    void Window(std::uint32_t* from, std::uint32_t* to) const;
    int Disk() const { return disk_; }
    std::shared_ptr<GroupTimeline> Group() const { return group_; }

    // The recording pane n plays (its workers were started on it and it is not done), or null.
    const RecordingEntry* PaneRecording(int pane) const;
    // Starts made for the recording with this path since the play began.
    int StartsOf(const std::string& path) const;
    // The recordings of the last play's source (its disk, or the lists it was given) that may
    // overlap [fromMs, toMs]: channels ascending, each recording once. Kept after play ends,
    // until the next start, so that marks set while it ran can still be cut.
    std::vector<RecordingEntry> RecordingsIn(std::uint64_t fromMs, std::uint64_t toMs) const;
    // That source, copied for a worker that reads it (RecordingsIn reads the index).
    TimePlayCutSource CutSource() const;

    // Told once when play ends by itself (the end of the range or of the recordings).
    std::function<void()> onEnded;
    // The pane that is heard; the grid's selected pane by default.
    std::function<int()> selectedPane;
    PaneStarter starter;
    PaneStopper stopper;
    // Asks pane n's workers to end without waiting (a seek ends every pane it moves to another
    // recording together, before it waits for each in turn).
    std::function<void(int pane)> stopRequester;
    // Pane n's former workers still wait on a disk that hangs, so that a start would fail:
    // the recording is started once they have ended (the front door's by default).
    std::function<bool(int pane)> paneWaitsOnDisk;
    // Offers a playing pane the channel's next recording (the front door's by default).
    std::function<void(int pane, std::uint32_t after, const RecordingEntry& next)> offerer;

  private:
    struct Channel {
        std::vector<RecordingEntry> recordings;
        std::vector<char> state;  // 0 to play, 1 ended, 2 failed (done for this play)
        int playing = -1;         // index of the recording the pane plays
        bool cleared = true;      // the pane shows no picture
        // The end (recorder ms) of the recording the pane ended by itself: its last picture
        // stays until then (a seek clears it at once).
        std::int64_t shownUntilMs = 0;
        // The next recording offered to the pane's workers: the start seconds of the one it
        // follows and of itself; `offered` false for none.
        bool offered = false;
        std::uint32_t offeredAfter = 0, offeredStart = 0;
        // The pane's run was asked to end (it left the clock's recording): whatever it
        // reports from then on, a hand-over included, is of a run that is ending.
        bool ending = false;
    };

    bool Begin(std::uint32_t from);
    void OnPaneDone(WPARAM what, LPARAM where);
    // Asks a worker for the window from `ms` (with `fromNextRecording`, from the first
    // recording at or after it); none is asked while one is on its way.
    void Fetch(std::int64_t ms, bool fromNextRecording = false);
    void OnFetched(WPARAM ticket);
    void TakeWindow(TimePlayWindow& window);
    // The clock stands until the window on its way comes.
    void AwaitWindow();
    void StartChannel(int pane, int index);
    void OfferNext(int pane);
    int IndexOfStart(int pane, std::uint32_t start) const;
    void StopChannel(int pane);
    // Asks the pane's run to end without waiting for it.
    void RequestStopChannel(int pane);
    // A seek: the panes whose recording starts after the clock stop and show nothing.
    void LeaveRecordingsOffClock(std::int64_t ms);
    // The clock stands (not a pause of the user's) until the panes are ready to show the
    // picture due at it; the tick lets it go on.
    void HoldUntilReady();
    void ReleaseWhenReady();
    // The pane of a channel without a recording at the clock shows no picture.
    void ClearPane(int pane);
    void End();
    std::uint32_t WindowEndFrom(std::uint32_t start) const;
    void SlideWindow(std::int64_t ms);
    void HearSelected();
    void SetPanesState(int state);
    int Selected() const;

    std::unique_ptr<QWidget> receiver_;  // the workers' reports come here
    std::shared_ptr<GroupTimeline> group_;
    TimePlayCriteria criteria_;
    ChannelRecordings lists_;  // the lists a play from lists was given
    std::array<Channel, kTimePlayChannels> channels_;
    std::vector<std::pair<std::string, int>> starts_;
    std::vector<EventSegment> segments_;
    std::size_t segment_ = 0;
    int disk_ = -1;
    // [rangeStart_, rangeEnd_]: the requested range clipped to the recordings.
    std::uint32_t rangeStart_ = 0, rangeEnd_ = 0;
    std::uint32_t windowStart_ = 0, windowEnd_ = 0;
    // The lists hold the recordings overlapping [fetchedFrom_, fetchedTo_).
    std::uint32_t fetchedFrom_ = 0, fetchedTo_ = 0;
    // The window on its way from its worker (null: none); a report of another ticket is of a
    // fetch the play has left.
    std::shared_ptr<TimePlayWindow> fetching_;
    WPARAM fetchTicket_ = 0;
    bool awaitingWindow_ = false;      // the clock stands for the window on its way
    bool seekAwaitingWindow_ = false;  // a seek left the lists: its round waits for the window
    bool running_ = false;
    bool holding_ = false;  // the clock stands for the panes to get ready
    std::int64_t holdSinceUs_ = 0;
    bool inTick_ = false;
    bool tickAgain_ = false;
    bool seeking_ = false;  // the tick of a seek: every pane follows the clock at once
};
