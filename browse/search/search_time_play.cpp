// The search page's play by time: its starts, its 100 ms timer and the link through which
// the player panel, the speed commands and the main dialog reach the driver.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPointer>
#include <QWidget>  // video_grid.h needs the complete type
#include <algorithm>

#include "browse/search/search_dlg.h"
#include "browse/search/time_play_driver.h"
#include "browse/search/time_play_fetch.h"
#include "platform/window_messages.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/time_play_link.h"
#include "playback/workers/group_timeline.h"
#include "playback/workers/player_panel_link.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/export_busy.h"
#include "shell/main_host.h"
#include "shell/map/map_dlg.h"
#include "shell/private_messages.h"
#include "shell/settings.h"

namespace {

constexpr int kTimePlayTickMs = 100;

// The page whose driver the link reaches; UI thread only.
QPointer<CSearchDlg> g_timePlayPage;

TimePlayDriver* Driver() {
    return g_timePlayPage ? g_timePlayPage->TimePlay() : nullptr;
}

bool LinkRunning() {
    TimePlayDriver* d = Driver();
    return d && d->Running();
}

template <typename Call>
void WithDriver(Call call) {
    if (TimePlayDriver* d = Driver()) call(*d);
}

void LinkWindow(std::uint32_t* from, std::uint32_t* to) {
    if (TimePlayDriver* d = Driver()) d->Window(from, to);
}

const TimePlayLink kLink = [] {
    TimePlayLink link;
    link.running = &LinkRunning;
    link.stop = [] { WithDriver([](TimePlayDriver& d) { d.Stop(); }); };
    link.pause = [] { WithDriver([](TimePlayDriver& d) { d.Pause(); }); };
    link.paused = [] {
        TimePlayDriver* d = Driver();
        return d && d->Paused();
    };
    link.play = [] { WithDriver([](TimePlayDriver& d) { d.Play(); }); };
    link.step = [] { WithDriver([](TimePlayDriver& d) { d.Step(); }); };
    link.exponent = [] {
        TimePlayDriver* d = Driver();
        return d ? d->Exponent() : 0;
    };
    link.setExponent = [](int e) { WithDriver([e](TimePlayDriver& d) { d.SetExponent(e); }); };
    link.clockSeconds = [] {
        TimePlayDriver* d = Driver();
        return d ? d->ClockSeconds() : 0u;
    };
    link.clockMs = [] {
        TimePlayDriver* d = Driver();
        return d ? d->ClockMs() : std::int64_t{0};
    };
    link.seek = [](std::uint32_t s) { WithDriver([s](TimePlayDriver& d) { d.Seek(s); }); };
    link.window = &LinkWindow;
    link.leaveStart = [] {
        if (g_timePlayPage) g_timePlayPage->LeaveTimePlayStart();
    };
    return link;
}();

}  // namespace

void CSearchDlg::InitTimePlay() {
    m_timePlay = std::make_unique<TimePlayDriver>();
    m_timePlay->onEnded = [] {
        // The playback page resets its controls once, at the end of the range.
        if (HWND panel = g_playerPanelLink.window)
            platform::PostMessage(panel, WM_PLAY_RANGE_END, 0, 0);
    };
    g_timePlayPage = this;
    SetTimePlayLink(&kLink);
    if (!m_onPlayByTime) m_onPlayByTime = [this] { OnPlayByTime(); };
    if (!m_playFromTime) m_playFromTime = [this](DWORD from, DWORD to) { PlayFromTime(from, to); };
    // The tick runs while play by time does (BeginTimePlay starts it), not on an idle page.
}

void CSearchDlg::ReleaseTimePlay() {
    m_timePlayTimer.stop();
    if (g_timePlayPage == this) {
        SetTimePlayLink(nullptr);
        g_timePlayPage = nullptr;
    }
    m_timePlay.reset();
}

void CSearchDlg::TimePlayTick() {
    if (!m_timePlay || !m_timePlay->Running()) {
        m_timePlayTimer.stop();
        return;
    }
    m_timePlay->Tick();
}

bool CSearchDlg::TimePlayCriteriaOfPage(TimePlayCriteria* criteria) const {
    index_query query{};
    for (int n = 0; n < 8; ++n)
        if (m_channelChecks[n]->isChecked()) query.channel_mask |= WORD(1u << n);
    criteria->channelMask = query.channel_mask ? query.channel_mask : WORD(0xFF);
    const BYTE events =
        BYTE((m_eventChecks[0]->isChecked() ? 8 : 0) + (m_eventChecks[1]->isChecked() ? 1 : 0) +
             (m_eventChecks[2]->isChecked() ? 2 : 0) + (m_eventChecks[3]->isChecked() ? 4 : 0));
    criteria->eventMask = events ? events : BYTE(0x1F);
    criteria->lockFilter = m_lockCombo->isVisible() ? BYTE(m_lockCombo->currentIndex()) : BYTE(2);
    criteria->maxChannels = MaxChannelCount();
    criteria->roots.clear();
    if (g_mainDlg)
        for (const RecorderDrive& d : g_mainDlg->RecorderDrives())
            criteria->roots.push_back(d.rootUtf8);
    return !criteria->roots.empty();
}

// Every start: the former play stopped and its pictures gone, the password state cleared,
// the grid made ready.
static void PrepareTimePlay() {
    StopAllPanes();
    ClearPanePictures();
    ClearVideoPasswordState();
}

void CSearchDlg::BeginTimePlay(bool started) {
    if (!started) return;
    // Every start by time begins a new track on the map.
    if (g_mainDlg)
        if (CMapDlg* map = g_mainDlg->MapWindow()) map->SetPlayByTime(1);
    if (!m_timePlayTimer.isActive()) m_timePlayTimer.start(kTimePlayTickMs, this);
    if (g_videoMode == 0) g_videoGrid.SetLayout(MaxChannelCount() > 4 ? 9 : 4);
    for (int pane = 0; pane < kTimePlayChannels; ++pane) {
        if (m_timePlay->PaneRecording(pane)) {
            g_videoGrid.SelectPane(pane);
            break;
        }
    }
    if (g_mainDlg) {
        g_mainDlg->ResetGSensorPanel();
        g_mainDlg->ShowPage(kPagePlayer);
    }
    if (HWND panel = g_playerPanelLink.window) platform::SendMessage(panel, WM_PLAY_STARTED, 0, 0);
}

void CSearchDlg::OnPlayByTime() {
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    PrepareTimePlay();
    const StartingTimePlay starting(this);
    m_quietNoRows = true;
    OnSearch();
    m_quietNoRows = false;
    // A range inside one recording lists no row, yet plays what overlaps it.
    const bool noRows = m_noRows != NoRows::kNone;
    if (g_searchRefused && !noRows) return;
    if (m_timePlayStartLeft) return;
    TimePlayCriteria criteria;
    bool left = false;
    const bool started = TimePlayCriteriaOfPage(&criteria) &&
                         StartTimePlayOffThread(criteria, -1, PickerSeconds(m_startPicker),
                                                PickerSeconds(m_endPicker), &left);
    if (left) return;
    if (!started) TellNoRows();
    BeginTimePlay(started);
}

CSearchDlg::StartingTimePlay::StartingTimePlay(CSearchDlg* page) : page_(page) {
    page_->m_timePlayStarting = true;
    page_->m_timePlayStartLeft = false;
}

CSearchDlg::StartingTimePlay::~StartingTimePlay() {
    page_->m_timePlayStarting = false;
}

void CSearchDlg::LeaveTimePlayStart() {
    if (!m_timePlayStarting) return;
    m_timePlayStartLeft = true;
    LeaveSearch();
}

bool CSearchDlg::StartTimePlayOffThread(const TimePlayCriteria& criteria, int disk, DWORD from,
                                        DWORD to, bool* left) {
    // The start's reads of the index wait on a worker, the window going on meanwhile.
    auto plan = std::make_shared<TimePlayStartPlan>();
    *left = !RunDiskWork(
        [plan, criteria, disk, from, to] { *plan = PlanTimePlayStart(criteria, disk, from, to); });
    if (*left || m_timePlayStartLeft) {
        *left = true;
        return false;
    }
    m_timePlayStarting = false;  // from here on a stop is the play's own
    return m_timePlay->StartPlanned(criteria, *plan, from);
}

void CSearchDlg::PlayFromTime(DWORD from, DWORD to) {
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    PrepareTimePlay();
    const StartingTimePlay starting(this);
    TimePlayCriteria criteria;
    if (!TimePlayCriteriaOfPage(&criteria)) return;
    const int disk = m_timePlayDisk >= 0 && m_timePlayDisk < static_cast<int>(criteria.roots.size())
                         ? m_timePlayDisk
                         : -1;
    bool left = false;
    const bool started = StartTimePlayOffThread(criteria, disk, from, to, &left);
    if (!left) BeginTimePlay(started);
}

void CSearchDlg::PlayDirByTime(DWORD from, DWORD to) {
    // A folder's files are named to the second: the range is widened by one on each side.
    PlayListsFromTime(from > 0 ? from - 1 : 0, to < 0xFFFFFFFFu ? to + 1 : to);
}

void CSearchDlg::PlayListsFromTime(DWORD from, DWORD to) {
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    PrepareTimePlay();
    ::ChannelRecordings lists(kTimePlayChannels);
    for (const auto& [channel, recordings] : m_channelRecordings)
        if (channel >= 1 && channel <= kTimePlayChannels)
            lists[static_cast<std::size_t>(channel - 1)] = recordings;
    BeginTimePlay(m_timePlay->StartLists(lists, from, to));
}

::ChannelRecordings CSearchDlg::SearchEventRecords(DWORD from, DWORD to, const std::string& root) {
    LeaveSearch();  // the event's lists replace what a search under way would list
    ClearResults();
    g_recordingList.clear();
    for (auto& [channel, list] : m_channelRecordings) list.clear();
    // The probe and the index search read the disks: on a worker, as the search's do.
    if (!ProbeSearchDrives() || m_timePlayStartLeft) return {};
    TimePlayCriteria criteria;
    TimePlayCriteriaOfPage(&criteria);
    criteria.channelMask = 0xFF;
    criteria.eventMask = 0x0F;
    // The events' own disk when they came from a recorder disk: another card's recordings
    // belong to another vehicle.
    if (!root.empty()) criteria.roots = {root};
    const std::uint32_t end = to < 0xFFFFFFFFu ? to + 1 : to;
    auto found = std::make_shared<::ChannelRecordings>();
    if (!RunDiskWork([found, criteria, from, end] {
            const int disk = FirstDiskWithRecordings(criteria, from, end);
            if (disk >= 0) *found = FindTimePlayRecordings(criteria, disk, from, end);
        }) ||
        m_timePlayStartLeft)
        return {};
    if (found->empty()) {
        Message("MessageSearchFile");
        return {};
    }
    ::ChannelRecordings lists = std::move(*found);
    for (const std::vector<RecordingEntry>& channel : lists)
        for (const RecordingEntry& entry : channel) {
            auto node = m_channelRecordings.find(entry.result.channel);
            if (node != m_channelRecordings.end()) node->second.push_back(entry);
            g_recordingList.push_back(entry);
        }
    if (m_startDriveWatch && !m_driveWatch.isActive()) m_driveWatch.start(kDriveWatchMs, this);
    m_startDriveWatch = false;
    return lists;
}

void CSearchDlg::PlayEvent(int index, const std::vector<std::uint32_t>& begins,
                           const std::vector<std::uint32_t>& ends, const std::string& root) {
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    PrepareTimePlay();
    const StartingTimePlay starting(this);
    const std::vector<EventSegment> segments =
        MergeEventSegments(begins, ends, index, m_eventPreSeconds, m_eventPostSeconds);
    if (segments.empty()) return;
    const ::ChannelRecordings lists =
        SearchEventRecords(segments.front().start, segments.back().end, root);
    if (g_recordingList.empty() || m_timePlayStartLeft) return;
    m_timePlayStarting = false;  // from here on a stop is the play's own
    BeginTimePlay(m_timePlay->StartSegments(lists, segments));
}
