// The search page's disk work, off the UI thread: the probe of the recorder drives, the index
// search and the drive watch's rounds. Each job runs on a worker of its own and posts one
// message to the page when it has ended; what it found waits in its shared state, which the
// worker holds for as long as it runs. So a worker held by a disk that hangs is never waited
// for: it ends when its call returns, and the page drops what it brings when the page has
// gone on (a newer search, the window closed).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browse/backup/backup_job.h"
#include "browse/listed_recording.h"
#include "browse/search/disk_clear_job.h"
#include "browse/search/search_results.h"
#include "browse/search/time_play_fetch.h"
#include "platform/win_types.h"
#include "playback/panel/cut_link.h"
#include "shell/drive_probe.h"

// Runs `work` on a worker thread of its own, then posts `message` with `ticket` as wParam to
// `window` (dropped when the window or the messages have gone by then, even when another
// window has its address now). Call on the UI thread.
void StartPageJob(HWND window, UINT message, WPARAM ticket, std::function<void()> work);

// The search's rebuild of the recorder drive list. The roots in `waitFor` (the named folders
// and the disks the list holds) are waited for however long a hanging disk takes; any other
// volume is left out once it stops answering.
struct DriveProbeJob {
    std::vector<QString> waitFor;
    DriveRound round;  // written by the worker
    void Run() { round = DriveProber().Round(true, waitFor); }
};

// The index search over the roots, with the page's buffers and limit, and the rows and
// entries of what it took (their files named from each disk's folder, which is read here).
struct IndexSearchJob {
    std::vector<std::string> roots;
    index_query query{};                     // the worker writes the index's format byte into it
    std::wstring busFilter;                  // empty: every bus number
    std::set<std::wstring> knownBusNumbers;  // those the filter offers already
    // Written by the worker.
    DiskSearch search;
    SearchRows rows;
    void Run() {
        search = SearchRecorderDisks(roots, &query);
        if (search.found != 0)
            rows = BuildSearchRows(search.taken.records, roots, busFilter, query.format == 1,
                                   knownBusNumbers);
    }
};

// One round of the drive watch: the drives there now, the recorder disks among them and the
// volumes that do not answer. The prober is the watch's own, kept from round to round, so a
// volume that hangs is not asked again while its call is still out.
struct DriveWatchJob {
    std::shared_ptr<DriveProber> prober;
    DriveRound round;  // written by the worker
    void Run() { round = prober->Round(true); }
};

// The look at a listed row's file before it is played (ConfirmListedRecording's disk side).
struct ListedRowJob {
    RecordingEntry entry;  // a copy: the lists may change while the worker runs
    ListedRecording found = ListedRecording::There;  // written by the worker
    void Run() { found = CheckListedRecording(entry); }
};

// A lock or unlock of one listed recording in its disk's index: the look at the row's file,
// then the index's state of the entry, flipped only when it is not the wanted one yet (a row
// that showed an older state, the entry locked through another row, must not undo it).
struct LockToggleJob {
    RecordingEntry entry;  // a copy, as above
    index_query query{};   // the last search's query
    bool lock = false;
    // Set by the page when the user left the command: the index is then not written (unless
    // the worker was past that point already).
    std::atomic<bool> left{false};
    // Written by the worker.
    ListedRecording found = ListedRecording::There;
    bool done = false;    // the index holds the wanted state now
    int systemError = 0;  // why the index could not be written; 0 for no such reason
    std::vector<IndexRepairFailure> repairFailures;
    void Run();
};

// Empty's look at the recorder disks attached now, the named folders waited for however long
// a hanging card takes, and what its question shows of each.
struct ClearProbeJob {
    std::vector<ClearDisk> disks;  // written by the worker
    void Run() { disks = DescribeClearDisks(ProbeRecorderDrivesToRead()); }
};

// The preparation of a cut of a marked range: during play by time the recordings of the play's
// source that the range may touch (asked of its disk's index), then the plan, which measures
// each recording on its disk.
struct CutPlanJob {
    CutRequest request;
    bool hasSource = false;    // played by time with the page's driver
    TimePlayCutSource source;  // a copy: the next play replaces the driver's
    BackupPlan plan;           // written by the worker
    void Run();
};

// The roots a search waits for: the named folders, then the disks of `known`, each once.
std::vector<QString> SearchWaitRoots(const std::vector<RecorderDrive>& known);
