/*
 * Builds backup plans and runs them as a job that can be paused and cancelled. A plan carries
 * either entries with a target for each, or cut parts, together with the unit and total its
 * progress bar counts in. RunBackupPlan makes the folder if one is asked for, clears stale
 * temporaries, then writes the entries itself or hands the parts to RunCutParts. Both pass each
 * result through Count, which updates the shared report and decides whether the job goes on.
 */
#include "browse/backup/backup_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "media/disk/recording_check.h"

namespace {

// True when `folder` is a folder, or was made now (its parent must be there).
bool MakeFolderIfMissing(const std::string& folder) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes. If a plain file has the name,
    // mkdir fails and the answer is false.
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    return ::mkdir(folder.c_str(), 0777) == 0;
}

// At least 1, so that even a part with equal ends moves the bar.
std::int64_t PartMs(const CutPart& part) {
    return std::max<std::int64_t>(1, std::int64_t(part.toMs - part.fromMs));
}

}  // namespace

BackupPlan MakeFolderPlan(std::vector<RecordingEntry> entries, const std::string& folder,
                          BackupFormat format) {
    BackupPlan plan;
    // Must come before the move on the next line, which empties the entries the target names are
    // made from. RunBackupPlan reads targets[i] for each entry, so the two lists have to be
    // equally long.
    plan.targets = BackupTargets(folder, entries, format);
    plan.entries = std::move(entries);
    plan.format = format;
    plan.unit = BackupPlan::Unit::Recordings;
    plan.total = static_cast<std::int64_t>(plan.entries.size());
    return plan;
}

BackupPlan MakeExportPlan(const RecordingEntry& entry, const std::string& target) {
    BackupPlan plan;
    plan.entries = {entry};
    plan.targets = {target};
    plan.format = BackupFormatOfPath(target);
    // AVI progress runs over a fixed number of shares, because the frame count is known only once
    // the job runs. Other formats count the recording's bytes.
    if (plan.format == BackupFormat::Avi) {
        plan.unit = BackupPlan::Unit::Frames;
        plan.total = kExportFrameShares;
    } else {
        plan.unit = BackupPlan::Unit::Bytes;
        plan.total = entry.result.size;
    }
    // A job of nothing to count still shows its bar moving from start to end.
    if (plan.total <= 0) plan.unit = BackupPlan::Unit::Recordings, plan.total = 1;
    return plan;
}

// Fills only the parts, leaving entries and targets empty; RunBackupPlan picks its path by that.
// The total is the sum of the same PartMs values RunCutParts adds up, so the bar ends exactly at
// it.
BackupPlan MakeCutPlan(const CutRequest& request) {
    BackupPlan plan;
    plan.format = request.avi ? BackupFormat::Avi : BackupFormat::Recording;
    plan.unit = BackupPlan::Unit::RecorderMs;
    plan.parts = MakeCutParts(request);
    for (const CutPart& part : plan.parts) plan.total += PartMs(part);
    return plan;
}

// Only the first failure is kept and later ones are dropped; the failed counter still includes
// them.
void BackupReport::NoteFailure(BackupFailure failure) {
    std::lock_guard<std::mutex> hold(lock_);
    if (noted_) return;
    noted_ = true;
    first_ = std::move(failure);
}

// Returns a copy made under the lock, so the caller's value can't change while a job notes a
// failure.
BackupFailure BackupReport::FirstFailure() const {
    std::lock_guard<std::mutex> hold(lock_);
    return first_;
}

namespace {

// A set, so a folder shared by many targets is swept once.
std::set<std::string> TargetFolders(const BackupPlan& plan) {
    std::set<std::string> folders;
    for (const std::string& target : plan.targets) folders.insert(FolderOf(target));
    for (const CutPart& part : plan.parts) folders.insert(FolderOf(part.target));
    return folders;
}

// What a part's result does to the job: nullopt goes on with the next part.
std::optional<shell::JobOutcome> Count(BackupResult result, BackupReport& report,
                                       const RecordingEntry& entry, const std::string& target,
                                       int systemError) {
    // Cancellation and lack of room end the job at once and count as neither written nor failed.
    if (result == BackupResult::Cancelled) return shell::JobOutcome::Cancelled;
    if (result == BackupResult::NoRoom) {
        report.noRoom = true;
        return shell::JobOutcome::Aborted;
    }
    if (result == BackupResult::Done) {
        ++report.written;
    } else {
        // Other failures are recorded but don't stop the job; they turn its final outcome into
        // Aborted.
        report.NoteFailure({target, DiskOfRecording(entry), result, systemError});
        ++report.failed;
    }
    return std::nullopt;
}

shell::JobOutcome RunCutParts(shell::JobState& job, const BackupPlan& plan, BackupReport& report) {
    std::int64_t base = 0;  // recorder ms of the parts before the one in hand
    std::int64_t partMs = 0;
    std::uint64_t partBytes = 1;  // of a whole copy, whose bytes give its share
    int systemError = 0;
    BackupHooks hooks;
    // Called during a copy, this waits out a pause and then reports whether the job is to stop.
    hooks.cancelled = [&job] { return !job.WaitWhilePaused(); };
    hooks.systemError = &systemError;
    hooks.staleRemoved = true;  // by RunBackupPlan
    // The hooks capture base, partMs and partBytes by reference, so one set serves every part as
    // the loop updates them. The clamp keeps a part from running into the next one's share.
    hooks.elapsedMs = [&](std::uint32_t ms) {
        job.SetProgress(base + std::min<std::int64_t>(ms, partMs));
    };
    // Scales bytes to recorder time: with 60000 ms and 3000000 bytes, 1500000 copied bytes add
    // 30000. Multiplying first keeps the division from rounding down to 0.
    hooks.bytesCopied = [&](std::uint64_t copied) {
        job.SetProgress(base +
                        static_cast<std::int64_t>(copied * std::uint64_t(partMs) / partBytes));
    };
    for (const CutPart& part : plan.parts) {
        if (job.StopRequested()) return shell::JobOutcome::Cancelled;
        partMs = PartMs(part);
        // Never 0, since the bytes hook divides by it.
        partBytes = std::max<std::uint64_t>(1, part.entry.result.size);
        const BackupResult result =
            part.whole ? BackupRecording(part.entry, part.target, plan.format, hooks)
                       : BackupRecordingRange(part.entry, part.target, plan.format, part.fromMs,
                                              part.toMs, hooks);
        if (const auto end = Count(result, report, part.entry, part.target, systemError))
            return *end;
        // A failed part's share is added too, so the next part starts at its proper place on the
        // bar.
        base += partMs;
        job.SetProgress(base);
        if (!job.WaitWhilePaused()) return shell::JobOutcome::Cancelled;
    }
    return report.failed > 0 ? shell::JobOutcome::Aborted : shell::JobOutcome::Done;
}

}  // namespace

shell::JobOutcome RunBackupPlan(shell::JobState& job, const BackupPlan& plan,
                                BackupReport& report) {
    int systemError = 0;
    BackupHooks hooks;
    hooks.cancelled = [&job] { return !job.WaitWhilePaused(); };
    hooks.systemError = &systemError;
    if (!plan.folderToMake.empty() && !MakeFolderIfMissing(plan.folderToMake)) {
        report.folderFailed = true;
        return shell::JobOutcome::Aborted;
    }
    // Hidden temporaries of earlier jobs that died mid-file would stay for good.
    for (const std::string& folder : TargetFolders(plan)) RemoveStaleTemporaries(folder);
    hooks.staleRemoved = true;
    // The bytes hook reads this by reference, so it has to outlive the copying below.
    std::int64_t base = 0;  // progress at the start of the recording in hand
    if (!plan.parts.empty()) return RunCutParts(job, plan, report);
    if (plan.unit == BackupPlan::Unit::Bytes)
        hooks.bytesCopied = [&](std::uint64_t n) { job.SetProgress(base + std::int64_t(n)); };
    if (plan.unit == BackupPlan::Unit::Frames && !plan.entries.empty()) {
        // Counted here: the count reads the recording, which the window must not wait for.
        const std::int64_t frames =
            std::max<std::int64_t>(1, CountRecordingFrames(plan.entries[0]));
        // The frame count is captured by value because it goes out of scope before the hook runs.
        // Frame 750 of 1500 puts the bar at half of the total, and the clamp stops it passing the
        // end.
        hooks.framesWritten = [&job, &plan, frames](std::uint32_t n) {
            job.SetProgress(std::min<std::int64_t>(n, frames) * plan.total / frames);
        };
    }

    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        if (job.StopRequested()) return shell::JobOutcome::Cancelled;
        // Cleared for each recording, so a failure isn't reported with the error code of an
        // earlier one.
        systemError = 0;
        // An unknown format fails here without any attempt to write.
        BackupResult result =
            plan.format == BackupFormat::None
                ? BackupResult::TargetFailed
                : BackupRecording(plan.entries[i], plan.targets[i], plan.format, hooks);
        if (const auto end = Count(result, report, plan.entries[i], plan.targets[i], systemError))
            return *end;
        // Done or failed, the recording's share of the bar is passed.
        base = plan.unit == BackupPlan::Unit::Recordings ? std::int64_t(i + 1) : plan.total;
        // When counting recordings, the second of five sets the bar to 2. An export plan has one
        // entry, so its bar goes straight to the total, whatever the hooks last reported.
        job.SetProgress(base);
        if (!job.WaitWhilePaused()) return shell::JobOutcome::Cancelled;
    }
    return report.failed > 0 ? shell::JobOutcome::Aborted : shell::JobOutcome::Done;
}
