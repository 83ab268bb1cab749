// The player's private window messages: their numbers and the records they carry by pointer.
// Sent records belong to the sender and are valid only during the call: a receiver copies what
// it keeps. The position record of WM_PLAY_POSITION is posted: the sender allocates it with
// PostPlayPosition and the receiver takes it with TakePlayPosition in every path of its handler.
// Delivery and message maps: platform/window_messages.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_types.h"

// Page messages.
constexpr UINT WM_PLAY_RECORDING = WM_USER + 100;  // 0x464 sent, wParam: RecordingEntry*
constexpr UINT WM_TAB_SHOW_PAGE_ONE = 0x465;       // no sender
constexpr UINT WM_PLAY_SELECTED_FILE = 0x466;      // sent, nothing carried
constexpr UINT WM_PLAY_POSITION = 0x467;           // posted, wParam: position field,
                                                   // lParam: PlayPositionRecord*
constexpr UINT WM_PLAY_ENDED = 0x468;              // posted, wParam: kPlayEndedUnreadable,
                                                   // kPlayLostInTimePlay or 0,
                                                   // lParam: the pane
// WM_PLAY_ENDED's wParam when the recording could no longer be read before its end (its
// disk was removed or changed).
constexpr WPARAM kPlayEndedUnreadable = 1;
// The same for one pane of play by time: the loss is told, the play goes on in the others.
constexpr WPARAM kPlayLostInTimePlay = 2;
constexpr UINT WM_PLAY_STARTED = 0x469;      // sent
constexpr UINT WM_SEARCH_TAB_SHOWN = 0x46A;  // sent, wParam: the player page
constexpr UINT WM_INSERT_ROW = 0x46B;        // no sender
constexpr UINT WM_SYNC_TIME_WINDOW = 0x46C;  // no sender
constexpr UINT WM_RESYNC_AUDIO = 0x46D;      // no sender
constexpr UINT WM_SET_TIME_WINDOW = 0x46F;   // sent, wParam non-zero
constexpr UINT WM_LIST_IGNORED = 0x470;      // no sender
constexpr UINT WM_PLAY_RANGE_END = 0x471;    // posted
constexpr UINT WM_CUT_TO_QBV = 0x475;        // sent
constexpr UINT WM_CUT_TO_AVI = 0x476;        // sent
constexpr UINT WM_GSENSOR_VALUES = 0x477;    // sent, wParam: GSensorRecord*
constexpr UINT WM_GSENSOR_CLEAR = 0x478;     // sent, wParam: PaneParam of the pane
constexpr UINT WM_VIDEO_SIZE = 0x479;        // sent, wParam: VideoSizeRecord*
// Play by time: a pane's recording ended or did not open. Posted to the driver; wParam: the
// pane, with kGroupPaneEnded when it played; lParam: the recording's start second in the high
// 32 bits, the second it reached in the low ones. With kGroupPaneHandedOver as well, the pane
// went on with the channel's next recording offered to it, whose start second is then in the
// low 32 bits.
constexpr UINT WM_TIME_PLAY_PANE_DONE = 0x47A;
constexpr WPARAM kGroupPaneEnded = 0x100;
constexpr WPARAM kGroupPaneHandedOver = 0x200;
// A recording played by file did not open: posted by its video worker; wParam: the system's
// error number of the failed open (0 when it gave none), lParam: the pane.
constexpr UINT WM_PLAY_UNOPENED = 0x47B;
// The search page's disk work ended on its worker (browse/search/search_job.h): posted to the
// page; wParam: the job's ticket. What it found waits in the job's shared state.
constexpr UINT WM_SEARCH_JOB_DONE = 0x490;
// A round of the drive watch ended on its worker: posted to the page; wParam: its ticket.
constexpr UINT WM_DRIVE_WATCH_ROUND = 0x491;
// Play by time's fetch of a window of recordings ended on its worker: posted to the driver;
// wParam: the fetch's ticket. The window waits in the fetch's shared state.
constexpr UINT WM_TIME_PLAY_FETCHED = 0x492;
// A page's load or check that may wait on a disk has ended on its worker (platform's
// WorkerResult): posted to the page; wParam: the run's ticket, lParam: its result. One number
// per kind of work a page runs, so that each handler knows the result's type.
constexpr UINT WM_PAGE_LOADED = 0x4A0;
constexpr UINT WM_PAGE_CHECKED = 0x4A1;
constexpr UINT WM_PAGE_WATCHED = 0x4A2;
// A snapshot's file was written (or failed) on its worker: posted to the save's own receiver
// (playback/osd/snapshot_command.cpp); wParam: the run's ticket, lParam: its result.
constexpr UINT WM_SNAPSHOT_SAVED = 0x4A3;
// A folder dialog's check of its folder ended on its worker (shell/dialogs/path_dialog_parts.h):
// posted to the dialog; wParam: the run's ticket, lParam: its result.
constexpr UINT WM_FOLDER_CHECKED = 0x4A4;

// A played recording could not be read in part: posted by its video worker; lParam:
// PlayUnreadRecord* (PostPlayUnread, TakePlayUnread).
constexpr UINT WM_PLAY_UNREAD = 0x47C;

// Slider messages.
constexpr UINT WM_SLIDER_MOUSEMOVE = 0x5F6;     // sent, wParam: int* control id
constexpr UINT WM_TIPSLIDER_RELEASED = 0x7E0;   // sent
constexpr UINT WM_TIPSLIDER_DRAGGING = 0x7E1;   // sent, wParam: value text, lParam: id
constexpr UINT WM_TIPSLIDER_KILLFOCUS = 0x7E2;  // sent

// Map messages.
constexpr UINT WM_MAP_TRACK_POINT = 0x722;  // posted
constexpr UINT WM_MAP_TRACK_CLEAR = 0x723;  // posted, wParam: PaneParam of the pane
constexpr UINT WM_MAP_TRACK_NOOP = 0x724;   // no sender

// 0x5F5 and 0x720 are not used: no window sends them, and their handlers would run script text
// or rewrite a file named by a bare pointer.

// The pane a worker's track or G-sensor clear concerns, as its wParam: pane + 1. Only the
// selected pane's clears count; 0 (the player page's own clear) always does.
constexpr WPARAM PaneParam(int pane) {
    return static_cast<WPARAM>(pane) + 1;
}
constexpr bool ParamConcernsPane(WPARAM param, int pane) {
    return param == 0 || param == PaneParam(pane);
}

// Picture size reported by a video worker to the main dialog.
struct VideoSizeRecord {
    std::int32_t width;
    std::int32_t height;
    std::int32_t window;
};

// {start, -1}: a new recording started at start (seconds); {-2, window}: back to 0.
struct PlayPositionRecord {
    std::int32_t a;
    std::int32_t b;
};

// What of a played recording could not be read, and the system's reason.
struct PlayUnreadRecord {
    enum class Kind {
        Skipped,   // a stretch was passed over, the play went on after it
        Ended,     // nothing after the stretch could be read: the pane's play ended
        Unopened,  // play by time: the pane's recording did not open
    };
    Kind kind = Kind::Skipped;
    std::string path;  // the recording file
    // Recorder time (seconds since 1970) of the first frame not read and of the frame the play
    // went on from (Skipped).
    std::uint32_t fromSecond = 0;
    std::uint32_t toSecond = 0;
    int systemError = 0;
    int pane = 0;
};

// The G-sensor values of one frame.
struct GSensorRecord {
    char x[32];  // "name:value" texts, multibyte, zero-terminated
    char y[32];
    char z[32];
    std::uint32_t baseCounter;
    std::int32_t pane;  // the pane that played the frame
    std::uint32_t currentCounter;
};

// Posts WM_PLAY_POSITION with a new record {a, b}; the record is freed by the receiver, or here
// when the message cannot reach it.
BOOL PostPlayPosition(HWND window, std::uint32_t* positionField, std::int32_t a, std::int32_t b);
// The receiver's side: owns the posted record from the first line of the handler on.
std::unique_ptr<PlayPositionRecord> TakePlayPosition(LPARAM lParam);
// Posts WM_PLAY_UNREAD with a copy of `record`, freed as PostPlayPosition's is.
BOOL PostPlayUnread(HWND window, const PlayUnreadRecord& record);
std::unique_ptr<PlayUnreadRecord> TakePlayUnread(LPARAM lParam);
