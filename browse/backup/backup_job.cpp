#include "browse/backup/backup_job.h"

#include <set>

BackupPlan MakeFolderPlan(std::vector<RecordingEntry> entries, const std::string& folder,
                          BackupFormat format) {
    BackupPlan plan;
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
    if (plan.format == BackupFormat::Avi) {
        plan.unit = BackupPlan::Unit::Frames;
        plan.total = CountRecordingFrames(entry);
    } else {
        plan.unit = BackupPlan::Unit::Bytes;
        plan.total = entry.result.size;
    }
    // A job of nothing to count still shows its bar moving from start to end.
    if (plan.total <= 0) plan.unit = BackupPlan::Unit::Recordings, plan.total = 1;
    return plan;
}

shell::JobOutcome RunBackupPlan(shell::JobState& job, const BackupPlan& plan,
                                BackupReport& report) {
    BackupHooks hooks;
    hooks.cancelled = [&job] { return !job.WaitWhilePaused(); };
    std::int64_t base = 0;  // progress at the start of the recording in hand
    // Hidden temporaries of earlier jobs that died mid-file would stay for good.
    std::set<std::string> folders;
    for (const std::string& target : plan.targets) folders.insert(FolderOf(target));
    for (const std::string& folder : folders) RemoveStaleTemporaries(folder);
    if (plan.unit == BackupPlan::Unit::Bytes)
        hooks.bytesCopied = [&](std::uint64_t n) { job.SetProgress(base + std::int64_t(n)); };
    if (plan.unit == BackupPlan::Unit::Frames)
        hooks.framesWritten = [&](std::uint32_t n) { job.SetProgress(base + std::int64_t(n)); };

    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        if (job.StopRequested()) return shell::JobOutcome::Cancelled;
        BackupResult result =
            plan.format == BackupFormat::None
                ? BackupResult::TargetFailed
                : BackupRecording(plan.entries[i], plan.targets[i], plan.format, hooks);
        if (result == BackupResult::Cancelled) return shell::JobOutcome::Cancelled;
        if (result == BackupResult::NoRoom) {
            report.noRoom = true;
            return shell::JobOutcome::Aborted;
        }
        if (result == BackupResult::Done)
            ++report.written;
        else
            ++report.failed;
        // Done or failed, the recording's share of the bar is passed.
        base = plan.unit == BackupPlan::Unit::Recordings ? std::int64_t(i + 1) : plan.total;
        job.SetProgress(base);
        if (!job.WaitWhilePaused()) return shell::JobOutcome::Cancelled;
    }
    return report.failed > 0 ? shell::JobOutcome::Aborted : shell::JobOutcome::Done;
}
