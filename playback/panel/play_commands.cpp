// The player panel's play commands, each with what it does by file (the selected pane on its
// own clock) and by time (the group's clock, through the play-by-time link beside this file):
// open, play, pause, step, stop, the speed commands and hot keys, the slider's position and
// seek, the point a cut mark takes, and the starts and ends the workers and pages report.
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include "media/container/zr_file.h"
#include "media/disk/recording_check.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/osd/snapshot_command.h"
#include "playback/panel/cut_slider_ctrl.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/search_link.h"
#include "playback/panel/time_play_link.h"
#include "playback/speed/speed_control.h"
#include "playback/speed/speed_steps.h"
#include "playback/workers/pane_runner.h"
#include "playback/workers/player_panel_link.h"
#include "shell/controls/skin_slider.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/export_busy.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"

namespace {

constexpr int kBackSeconds = 60;

PlayChannel* Channel(int pane) {
    if (pane < 0 || pane >= static_cast<int>(g_playChannels.size())) return nullptr;
    return g_playChannels[pane];
}

// The pane's video worker is there and still running; one that ended by itself counts as
// gone, so Play starts a loaded file again.
bool HasRunningVideo(int pane) {
    return PanePlaying(pane);
}

void TellNoPlayFile(QWidget* parent) {
    platform::ShowMessageBox(parent, GetLangText("MessageNoPlayFile"), GetLangText("MessagePrompt"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// "<file>: the recording cannot be read[: the system's reason]", as the back-ups tell it.
void TellUnopenable(QWidget* parent, const QString& path, int systemError) {
    QString text = path + ": " + GetLangText("MessageBackupWhySource");
    if (systemError != 0) text += ": " + QString::fromLocal8Bit(std::strerror(systemError));
    platform::ShowMessageBox(parent, text, GetLangText("MessagePrompt"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

// The user holds the slider: its thumb, or the track beside it that drags the same way. Play's
// position updates leave it alone until the release, so it shows where the drop will land.
bool SliderHeld(const CSkinSlider& slider) {
    return slider.IsThumbPressed() || slider.isSliderDown();
}

// The start (seconds) of the recording the pane's video worker has open, as the worker
// publishes it (the worker holds the video lock across reads that may wait on the disk); 0
// when the pane has no open handle.
DWORD VideoStartTime(PlayChannel&, const std::shared_ptr<PlayRun>& run) {
    return run->videoStartSecond;
}

DWORD AudioStartTime(PlayChannel&, const std::shared_ptr<PlayRun>& run) {
    return run->audioStartSecond;
}

// Both workers of the pane seek to `second` of the wall clock, `ms` on the recording's line.
void SeekPane(PlayChannel& channel, const std::shared_ptr<PlayRun>& run, DWORD second,
              std::uint32_t ms) {
    channel.seekTarget = second;
    channel.position = ms;
    run->videoSeekRequest = true;
    run->audioSeekRequest = true;
}

// The bus number of a recording file: its title up to the first "_", empty without one.
std::wstring BusNumberOf(const QString& path) {
    const QString title = QFileInfo(path).completeBaseName();
    const int underscore = title.indexOf(u'_');
    return underscore < 0 ? std::wstring() : title.left(underscore).toStdWString();
}

}  // namespace

void CPlayBackDlg::SyncPlayButton() {
    const int w = SelectedPane();
    const PlayChannel* channel = Channel(w);
    ShowPlayButton(channel && HasRunningVideo(w) && channel->playState == kPlayPlaying);
}

bool CPlayBackDlg::StartPane(int pane, const RecordingEntry& entry, bool localFile) {
    const bool started = StartPanePlay(pane, entry, localFile, this);
    if (started) {
        Channel(pane)->playState = kPlayPlaying;
        m_lossesTold.clear();
        m_unreadTold.clear();
    }
    return started;
}

// Play by time ends first, whichever panes are asked for: what plays has one owner.
void CPlayBackDlg::StopWindows(int n) {
    StopTimePlay();
    // All flagged first, so that they end side by side within the one bounded wait.
    for (int pane = 0; pane < kPaneCount; ++pane)
        if (n == kAllWindows || n == pane) RequestStopPanePlay(pane);
    const auto deadline = mypthread::StopDeadline();
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (n == kAllWindows || n == pane) StopPanePlay(pane, deadline);
    }
    ResetSpeedLabels();
}

void CPlayBackDlg::StopCurrentPlay() {
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    if (!channel || !channel->HasVideoWorker()) return;
    m_progress->setValue(m_progress->maximum());
    m_progress->update();
    if (channel->HasVideoHandle()) {
        channel->RequestStop();
        channel->playState = kPlayStopped;
        ShowPlayButton(false);
    }
    // The stopped pane's own position goes back to 0, not window 0's.
    channel->position = 0;
}

void CPlayBackDlg::OnOpenFile() {
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    if (!channel) return;
    g_videoGrid.ShowSinglePane(w);
    // The choice is made over a standing picture: by time the group's clock stands, and a
    // Cancel lets it go on only if it was going.
    const TimePlayLink* time = RunningTimePlay();
    const bool byTime = time != nullptr;
    const bool byTimeWasPlaying = byTime && !(time->paused && time->paused());
    if (byTime)
        OnPause();
    else if (channel->playState != kPlayPausedAfterStep)
        channel->playState = kPlayPausedAfterStep;

    const QString path =
        platform::AskOpenFileName(this, QString(), QString(), QStringLiteral("qbv File (*.qbv)"));
    if (path.isEmpty() && byTime) {
        g_videoGrid.SelectPane(w);
        if (byTimeWasPlaying) OnPlay();
        return;
    }
    if (!path.isEmpty()) {
        m_cutSlider->OnClearCutPoints();
        StopWindows(kAllWindows);
        ClearVideoPasswordState();
        g_videoGrid.Relayout();

        RecordingEntry entry;
        entry.path = QFile::encodeName(path).toStdString();
        entry.result.start_offset = 0;
        entry.busNumber = BusNumberOf(path);
        MediaFileHandle* file = ZR_FileOpen(path.toStdWString().c_str(), 0, kZrFileRead);
        if (!file) {
            // Nothing to play: the pane stays empty and the user learns why.
            TellUnopenable(this, path, errno);
            channel->fileLoaded = false;
            ResetSpeedLabels();
            m_progress->setValue(0);
            if (channel->playState == kPlayPausedAfterStep) channel->playState = kPlayPlaying;
            SyncPlayButton();
            return;
        }
        const int recorded = ZR_FileGetChannel(file);
        if (recorded >= 0) {
            entry.channel = recorded;
            entry.result.channel = static_cast<BYTE>(recorded + 1);
        }
        ZR_FileClose(file);
        const QFileInfo info(path);
        if (info.exists()) entry.result.size = static_cast<DWORD>(info.size());

        ResetSpeedLabels();
        m_progress->setValue(0);
        channel->fileLoaded = true;
        channel->position = 0;
        StartPane(w, entry, true);
    }
    if (channel->playState == kPlayPausedAfterStep) channel->playState = kPlayPlaying;
    SyncPlayButton();
}

void CPlayBackDlg::OnPlay() {
    if (const TimePlayLink* time = RunningTimePlay()) {
        time->play();
        ShowPlayButton(true);
        return;
    }
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    if (!channel) return;
    const bool running = HasRunningVideo(w);
    if (!running && !channel->fileLoaded) {
        if (!SearchHasSelectedRow()) {
            TellNoPlayFile(this);
            return;
        }
    } else if (!running && channel->fileLoaded) {
        // The file ended or was stopped: play it again from its start.
        RecordingEntry entry;
        {
            std::lock_guard<std::mutex> hold(channel->entryLock);
            entry = channel->videoEntry;
        }
        ResetSpeedLabels();
        m_progress->setValue(0);
        channel->position = 0;
        StartPane(w, entry, true);
        SyncPlayButton();
        return;
    }
    if (running &&
        (channel->playState == kPlayPausedAfterStep || channel->playState == kPlayPaused)) {
        channel->playState = kPlayPlaying;
    } else {
        // The search page plays its selected row by file.
        g_playRequestFromPlayer = true;
        PlaySearchSelectedRow();
    }
    SyncPlayButton();
}

void CPlayBackDlg::OnPause() {
    HoldPlay(&TimePlayLink::pause, kPlayPaused);
}

void CPlayBackDlg::OnStep() {
    HoldPlay(&TimePlayLink::step, kPlayStep);
}

// Pause and Step: by time the group's clock takes the command, by file the selected pane.
void CPlayBackDlg::HoldPlay(void (*TimePlayLink::*timeCommand)(), int paneState) {
    if (const TimePlayLink* time = RunningTimePlay()) {
        (time->*timeCommand)();
        ShowPlayButton(false);
        return;
    }
    const int w = SelectedPane();
    if (!HasRunningVideo(w)) {
        TellNoPlayFile(this);
        return;
    }
    Channel(w)->playState = paneState;
    SyncPlayButton();
}

void CPlayBackDlg::OnStop() {
    StopTimePlay();
    ResetSpeedLabels();
    m_progress->setValue(0);
    std::vector<int> playing;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        PlayChannel* channel = Channel(pane);
        if (channel && channel->HasVideoWorker()) playing.push_back(pane);
    }
    // One bounded wait for all: a worker stuck in a read of a pulled disk holds none of them.
    for (int pane : playing) RequestStopPanePlay(pane);
    const auto deadline = mypthread::StopDeadline();
    for (int pane : playing) StopPanePlay(pane, deadline);
    ShowPlayButton(false);
    g_videoGrid.Relayout();
}

void CPlayBackDlg::OnSnap() {
    // By time the group's clock stands for the snapshot; the picture is the selected pane's.
    if (TimePlayRunning() && HasRunningVideo(SelectedPane())) OnPause();
    RunSnapshotCommand(this, SelectedPane(), [this] { OnPlay(); });
}

void CPlayBackDlg::ApplySpeedCommand(int command, bool wheel) {
    switch (command) {
        case kSpeedFaster:
            ApplySpeedFaster(wheel);
            break;
        case kSpeedSlower:
            ApplySpeedSlower(wheel);
            break;
        case kSpeedNormal:
            ApplySpeedNormal();
            break;
        default:
            break;
    }
}

void CPlayBackDlg::ApplySpeedFaster(bool wheel) {
    ApplySpeedStep(wheel ? &CPlayBackDlg::UpdateSpeedFasterStep : &CPlayBackDlg::UpdateSpeedFaster);
}

void CPlayBackDlg::ApplySpeedSlower(bool wheel) {
    ApplySpeedStep(wheel ? &CPlayBackDlg::UpdateSpeedSlowerStep : &CPlayBackDlg::UpdateSpeedSlower);
}

// A speed step: by time the group's exponent, by file the selected pane's.
void CPlayBackDlg::ApplySpeedStep(void (CPlayBackDlg::*update)(int*)) {
    if (const TimePlayLink* time = RunningTimePlay()) {
        int exponent = time->exponent();
        (this->*update)(&exponent);
        time->setExponent(exponent);
        return;
    }
    if (!IsAnyWindowPlaying()) return;
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    int exponent = channel->speedExponent;
    (this->*update)(&exponent);
    channel->speedExponent = exponent;
    BringSoundBackInStep(w);
}

void CPlayBackDlg::ApplySpeedNormal() {
    if (const TimePlayLink* time = RunningTimePlay()) {
        ResetSpeedLabels();
        time->setExponent(0);
        return;
    }
    if (!IsAnyWindowPlaying()) return;
    const int w = SelectedPane();
    // Every other playing pane is back at x 1 at once; the selected one wraps from the slowest
    // speed to x 1 and has its sound brought back in step.
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (pane != w && HasRunningVideo(pane)) Channel(pane)->speedExponent = 0;
    }
    Channel(w)->speedExponent = kMinSpeedExponent;
    ApplySpeedSlower(false);
}

// At x 1 the pane's sound and picture restart together at the pane's own position (the slider
// may lag it by a timer period, which is many seconds at x 32); at other speeds it is silent.
void CPlayBackDlg::BringSoundBackInStep(int pane) {
    PlayChannel* channel = Channel(pane);
    if (!channel) return;
    const std::shared_ptr<PlayRun> run = channel->CurrentRun();
    const DWORD start = channel->speedExponent == 0 ? AudioStartTime(*channel, run) : 0;
    if (start == 0) {
        channel->audioHold = 1;
        return;
    }
    const std::uint32_t at = channel->position;
    SeekPane(*channel, run, start + at / 1000, at);
    channel->audioHold = 0;
}

void CPlayBackDlg::OnKeyRight() {
    if (const TimePlayLink* time = RunningTimePlay()) time->setExponent(3);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (HasRunningVideo(pane)) Channel(pane)->speedExponent = 3;
    }
    OnFast();
}

void CPlayBackDlg::OnKeyDown() {
    OnNormal();
}

void CPlayBackDlg::OnKeyLeft() {
    OnNormal();
    if (const TimePlayLink* time = RunningTimePlay()) {
        const std::uint32_t clock = time->clockSeconds();
        time->seek(clock > kBackSeconds ? clock - kBackSeconds : 0);
        m_progress->SetThumbPressed(0);
        return;
    }
    PlayChannel* channel = Channel(SelectedPane());
    if (channel) {
        const std::shared_ptr<PlayRun> run = channel->CurrentRun();
        const DWORD start = VideoStartTime(*channel, run);
        if (start != 0) {
            const std::uint32_t at = static_cast<std::uint32_t>(m_progress->value());
            const std::uint32_t back = kBackSeconds * 1000;
            const std::uint32_t ms = at > back ? at - back : 0;
            SeekPane(*channel, run, start + ms / 1000, ms);
        }
    }
    m_progress->SetThumbPressed(0);
}

void CPlayBackDlg::OnTimer() {
    FollowSelectedPane();
    if (const TimePlayLink* time = RunningTimePlay()) {
        // Play by time: the slider shows the group's clock in its window of the range, and
        // the cut strip spans the same window.
        std::uint32_t from = 0, to = 0;
        time->window(&from, &to);
        UpdateTimeCutScale(from, to);
        if (SliderHeld(*m_progress)) return;
        if (m_progress->minimum() != static_cast<int>(from) ||
            m_progress->maximum() != static_cast<int>(to))
            m_progress->setRange(static_cast<int>(from), static_cast<int>(to));
        m_progress->setValue(static_cast<int>(time->clockSeconds()));
        return;
    }
    PlayChannel* channel = Channel(SelectedPane());
    if (!channel || !channel->HasVideoWorker()) return;
    UpdateCutScale();
    if (SliderHeld(*m_progress)) return;
    const std::uint32_t position = channel->position;
    const std::uint32_t duration = channel->duration;
    if (position <= duration && duration > 0 && channel->playState != kPlayPausedAfterStep)
        m_progress->setValue(static_cast<int>(position));
}

void CPlayBackDlg::OnHScroll(int code, int) {
    if (code == TB_ENDTRACK) m_progress->SetThumbPressed(0);
}

void CPlayBackDlg::OnSliderReleased() {
    if (g_mapTracking) platform::PostMessage(this, WM_MAP_TRACK_CLEAR, 0, 0);
    if (g_mainDlg) g_mainDlg->ResetGSensorPanel();
    if (const TimePlayLink* time = RunningTimePlay()) {
        time->seek(static_cast<std::uint32_t>(m_progress->value()));
        m_progress->SetThumbPressed(0);
        return;
    }
    if (PlayChannel* channel = Channel(SelectedPane())) {
        const std::shared_ptr<PlayRun> run = channel->CurrentRun();
        const DWORD start = VideoStartTime(*channel, run);
        if (start != 0) {
            const std::uint32_t ms = static_cast<std::uint32_t>(m_progress->value());
            SeekPane(*channel, run, start + ms / 1000, ms);
        }
    }
    m_progress->SetThumbPressed(0);
}

bool CPlayBackDlg::CurrentCutPoint(CutPoint* point) {
    // Play by time marks the group's clock; its recordings come from its driver at the cut.
    if (const TimePlayLink* link = RunningTimePlay()) {
        if (!link->clockMs) return false;
        point->ms = static_cast<std::uint64_t>(std::max<std::int64_t>(link->clockMs(), 0));
        point->byTime = true;
        point->entry = RecordingEntry();
        point->window = SelectedPane();
        point->localFile = false;
        return point->ms != 0;
    }
    const int w = SelectedPane();
    if (!HasRunningVideo(w)) return false;
    PlayChannel* channel = Channel(w);
    const std::shared_ptr<PlayRun> run = channel->CurrentRun();
    const DWORD start = VideoStartTime(*channel, run);
    if (start == 0) return false;
    {
        std::lock_guard<std::mutex> hold(channel->entryLock);
        point->entry = channel->videoEntry;
    }
    // The time the selected pane shows, on its own recording's time line.
    point->ms = std::uint64_t{start} * 1000 + channel->position;
    point->byTime = false;
    point->window = w;
    point->localFile = run->arg.localFile;
    return true;
}

// The strip spans the selected pane's recording.
void CPlayBackDlg::UpdateCutScale() {
    PlayChannel* channel = Channel(SelectedPane());
    if (!channel) return;
    const DWORD start = VideoStartTime(*channel, channel->CurrentRun());
    if (start != 0) m_cutSlider->UpdateTimeLabels(std::uint64_t{start} * 1000, channel->duration);
}

void CPlayBackDlg::UpdateTimeCutScale(std::uint32_t from, std::uint32_t to) {
    if (to > from) m_cutSlider->UpdateTimeLabels(std::uint64_t{from} * 1000, (to - from) * 1000ull);
}

// Play by time started: marks of an earlier play go, the strip spans the slider's window.
LRESULT CPlayBackDlg::OnPlayStarted() {
    m_lossesTold.clear();
    m_unreadTold.clear();
    ShowPlayButton(true);
    ResetSpeedLabels();
    m_cutSlider->OnClearCutPoints();
    if (const TimePlayLink* time = RunningTimePlay()) {
        std::uint32_t from = 0, to = 0;
        time->window(&from, &to);
        UpdateTimeCutScale(from, to);
        m_progress->setRange(static_cast<int>(from), static_cast<int>(to));
        m_progress->setValue(static_cast<int>(time->clockSeconds()));
    }
    return 0;
}

LRESULT CPlayBackDlg::OnPlayRecord(WPARAM wParam) {
    const auto* entry = reinterpret_cast<const RecordingEntry*>(wParam);
    if (!entry) return 0;
    // The export and a new play would read the same disk: refused while it runs, never
    // waited for on the UI thread.
    if (g_exportThread) {
        platform::ShowMessageBox(this, GetLangText("MessageBackupFile"),
                                 GetLangText("MessagePrompt"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Information);
        return 0;
    }
    // A recording played by file replaces play by time.
    StopTimePlay();
    ResetSpeedLabels();
    m_progress->setValue(0);
    // The time window comes with the request once the search page sends it.
    m_cutSlider->OnClearCutPoints();
    StartPane(SelectedPane(), *entry, false);
    SyncPlayButton();
    return 0;
}

LRESULT CPlayBackDlg::OnPlayPosition(WPARAM wParam, LPARAM lParam) {
    const std::unique_ptr<PlayPositionRecord> record = TakePlayPosition(lParam);
    PlayChannel* channel = Channel(SelectedPane());
    if (!record || !channel || SliderHeld(*m_progress) || wParam == 0 ||
        channel->VideoStopRequested())
        return 0;
    if (record->b == -1) {
        m_progress->setRange(0, static_cast<int>(channel->duration.load()));
        m_progress->setValue(0);
        m_progress->update();
    } else if (record->a == -2) {
        m_progress->setValue(0);
        m_progress->update();
    }
    return 0;
}

LRESULT CPlayBackDlg::OnPlayEnded(WPARAM how, LPARAM pane) {
    // A pane of play by time that lost its disk: the others play on.
    if (how != kPlayLostInTimePlay) {
        ShowPlayButton(false);
        // The worker left its pane at x 1: the label says so while that pane is the one shown.
        if (static_cast<int>(pane) == SelectedPane()) ResetSpeedLabels();
    }
    PlayChannel* channel = Channel(static_cast<int>(pane));
    if ((how != kPlayEndedUnreadable && how != kPlayLostInTimePlay) || !channel) return 0;
    RecordingEntry entry;
    {
        std::lock_guard<std::mutex> hold(channel->entryLock);
        entry = channel->videoEntry;
    }
    TellDiskLossOnce(DiskOfRecording(entry));
    return 0;
}

// One loss is told once: not again by the other panes on that disk, nor after the user met it
// elsewhere (a refused lock or play of its rows).
void CPlayBackDlg::TellDiskLossOnce(const std::string& disk) {
    if (!m_lossesTold.insert(disk).second) return;
    platform::ShowMessageBox(
        this, GetLangText("MessagePlayDiskGone").arg(QFile::decodeName(disk.c_str())),
        GetLangText("MessagePrompt"), platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

// The pane's recording did not open: nothing plays there, and the user learns why. A file
// that is no longer there is its disk's loss, told as such and only once.
LRESULT CPlayBackDlg::OnPlayUnopened(WPARAM systemError, LPARAM pane) {
    PlayChannel* channel = Channel(static_cast<int>(pane));
    if (!channel) return 0;
    RecordingEntry entry;
    {
        std::lock_guard<std::mutex> hold(channel->entryLock);
        entry = channel->videoEntry;
    }
    if (static_cast<int>(pane) == SelectedPane()) {
        ResetSpeedLabels();
        m_progress->setValue(0);
    }
    ShowPlayButton(false);
    const QString path = QFile::decodeName(entry.path.c_str());
    if (!QFileInfo::exists(path))
        TellDiskLossOnce(DiskOfRecording(entry));
    else
        TellUnopenable(this, path, static_cast<int>(systemError));
    return 0;
}

void CPlayBackDlg::NoteDiskLossTold(const std::string& disk) {
    m_lossesTold.insert(disk);
}

// Play by time reached the end of its range: the controls as after a stop.
LRESULT CPlayBackDlg::OnStopSync() {
    ResetSpeedLabels();
    m_progress->setValue(m_progress->minimum());
    ShowPlayButton(false);
    return 0;
}
