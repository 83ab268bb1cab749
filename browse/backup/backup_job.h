// One back-up or export job of the search page: the recordings it writes, copied on the UI
// thread when it starts, their targets, and the worker's loop over them. Every recording
// ends done or failed and moves the progress; a failed one leaves no file and the others go
// on; a cancel deletes only the file in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "browse/backup/backup_names.h"
#include "browse/backup/backup_writer.h"
#include "browse/backup/cut_plan.h"
#include "media/disk/recording_entry.h"
#include "platform/sync_event.h"
#include "shell/export_busy.h"
#include "shell/progress/job_state.h"

struct BackupPlan {
    enum class Unit { Recordings, Bytes, Frames, RecorderMs };

    std::vector<RecordingEntry> entries;
    std::vector<std::string> targets;  // one per entry
    BackupFormat format = BackupFormat::Recording;
    Unit unit = Unit::Recordings;
    std::int64_t total = 0;  // in the unit
    // A cut of a marked range: its parts in place of the entries, counted in recorder ms.
    std::vector<CutPart> parts;
    // The back-up folder, made (one level) by the worker before anything is written when it
    // is not there; empty: none to make.
    std::string folderToMake;
};

// An AVI export counts its frames on the worker, before it writes: its bar runs over this
// many shares of them.
constexpr std::int64_t kExportFrameShares = 1000;

// The first recording that failed: its output, why, and the system's error (0 for none).
struct BackupFailure {
    std::string target;
    std::string sourceDisk;  // the folder of the recording file
    BackupResult result = BackupResult::Done;
    int systemError = 0;
};

// What the worker found, read by the starter once the dialog has ended (a worker that
// outlives a timed-out cancel may still be writing it, hence the lock).
struct BackupReport {
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    std::atomic<bool> noRoom{false};
    std::atomic<bool> folderFailed{false};  // the back-up folder was missing and not made

    // Keeps the first failure only.
    void NoteFailure(BackupFailure failure);
    BackupFailure FirstFailure() const;

  private:
    mutable std::mutex lock_;
    bool noted_ = false;
    BackupFailure first_;
};

// A plan of every entry in `folder`, counted in recordings.
BackupPlan MakeFolderPlan(std::vector<RecordingEntry> entries, const std::string& folder,
                          BackupFormat format);
// A plan of one entry to a chosen target, counted in bytes (recording file) or in shares of
// its frames (AVI).
BackupPlan MakeExportPlan(const RecordingEntry& entry, const std::string& target);

// A plan of the parts of a marked range (none when the range touches no recording).
BackupPlan MakeCutPlan(const CutRequest& request);

// The worker's loop. Done when every recording was written; Aborted when the back-up folder
// could not be made, after a free-space refusal or when any recording failed (the report says
// which); Cancelled on a cancel.
shell::JobOutcome RunBackupPlan(shell::JobState& job, const BackupPlan& plan, BackupReport& report);
