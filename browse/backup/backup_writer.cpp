/*
 * Writes one recording, whole or cut to a time range, into a temporary file that takes the
 * target's place only after the writer reports Done. Both public writers pass through
 * WriteThroughOutput, which checks the target, creates the temporary and hands the chosen writer
 * its name and a paced copy of the hooks. The writers' own result codes are then mapped to
 * BackupResult. The cancel callback and the error slot travel down in the hooks, so one slot
 * serves the whole call.
 */
#include "browse/backup/backup_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/export/avi_export.h"
#include "media/export/output_files.h"
#include "media/export/range_copy.h"
#include "media/export/recording_cut.h"
#include "platform/disk_files.h"

namespace {

// Device and inode are compared instead of the text, so a link or another spelling of the path
// still matches. A target that does not exist yet fails its stat and counts as different.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The switch has no default, which lets a compiler warn when a new value is not mapped; the return
// after it covers a value outside the enum.
BackupResult FromRangeCopy(RangeCopyResult result) {
    switch (result) {
        case RangeCopyResult::Done:
            return BackupResult::Done;
        case RangeCopyResult::SourceFailed:
            return BackupResult::SourceFailed;
        case RangeCopyResult::RangeFailed:
            return BackupResult::RangeFailed;
        case RangeCopyResult::OtherRecording:
            return BackupResult::OtherRecording;
        case RangeCopyResult::ReadFailed:
            return BackupResult::ReadFailed;
        case RangeCopyResult::NoRoom:
            return BackupResult::NoRoom;
        case RangeCopyResult::TargetFailed:
            return BackupResult::TargetFailed;
        case RangeCopyResult::WriteFailed:
            return BackupResult::WriteFailed;
        case RangeCopyResult::Cancelled:
            return BackupResult::Cancelled;
    }
    return BackupResult::WriteFailed;
}

BackupResult CopyRecording(const RecordingEntry& entry, const std::string& temp,
                           const BackupHooks& hooks) {
    // A byte copy reports through bytesCopied alone; framesWritten and elapsedMs are not called on
    // this path.
    RangeCopyHooks copyHooks;
    copyHooks.cancelled = hooks.cancelled;
    copyHooks.bytesCopied = hooks.bytesCopied;
    copyHooks.systemError = hooks.systemError;
    return FromRangeCopy(CopyRange(entry, temp, copyHooks));
}

// Serves both the AVI export and the recording cut, which report with the same enum.
BackupResult FromAvi(AviExportResult result) {
    switch (result) {
        case AviExportResult::Done:
            return BackupResult::Done;
        case AviExportResult::SameFile:
            return BackupResult::SameFile;
        case AviExportResult::SourceFailed:
            return BackupResult::SourceFailed;
        case AviExportResult::NothingInRange:
            return BackupResult::NothingInRange;
        case AviExportResult::NoRoom:
            return BackupResult::NoRoom;
        case AviExportResult::TargetFailed:
            return BackupResult::TargetFailed;
        case AviExportResult::ReadFailed:
            return BackupResult::ReadFailed;
        case AviExportResult::WriteFailed:
            return BackupResult::WriteFailed;
        case AviExportResult::Cancelled:
            return BackupResult::Cancelled;
    }
    return BackupResult::WriteFailed;
}

BackupResult WriteAvi(const RecordingEntry& entry, const std::string& temp,
                      const BackupHooks& hooks) {
    RangeCopyResult fault = RangeCopyResult::Done;
    // Checks the recording at the index's place before the export starts. Its fault goes through
    // FromRangeCopy, so RangeFailed and OtherRecording, which FromAvi never gives, can still reach
    // the caller.
    if (!OpenRecordingRange(entry, &fault, hooks.systemError)) return FromRangeCopy(fault);
    const std::uint64_t offset = entry.result.start_offset;

    AviExportOptions options;
    options.base = static_cast<std::int64_t>(offset);
    options.recordingBytes = entry.result.size;
    std::string folder = FolderOf(temp);
    // The lambda refers to the local folder string, so options must not outlive this function.
    // Room is asked for where the temporary lies, since the bytes land there.
    options.hasRoom = [&folder](std::uint64_t bytes) { return !IsDiskSpaceShort(folder, bytes); };
    options.cancelled = hooks.cancelled;
    options.systemError = hooks.systemError;
    if (hooks.framesWritten)
        options.progress = [&hooks](const AviExportProgress& p) {
            // Video and audio are added as in CountRecordingFrames, so a total taken from there
            // fits this count: 1500 video and 3000 audio frames report 4500.
            hooks.framesWritten(p.videoFrames + p.audioFrames);
        };
    return FromAvi(
        ExportRecordingToAvi(Utf8ToWide(entry.path.c_str()), Utf8ToWide(temp.c_str()), options));
}

}  // namespace

namespace {

// The caller's hooks, each also pacing the output's write-back, so that the bar follows
// what the disk has taken and the sync at the end is short.
BackupHooks PacedHooks(const BackupHooks& hooks, OutputFile& output) {
    // The copy keeps the cancel callback and the error slot. The new callbacks refer to the
    // caller's hooks and the output, so both must outlive the returned hooks.
    BackupHooks paced = hooks;
    paced.bytesCopied = [&hooks, &output](std::uint64_t copied) {
        output.WriteBack();
        // The write-back above runs even when the caller gave no callback; the test is needed
        // because calling an empty std::function throws.
        if (hooks.bytesCopied) hooks.bytesCopied(copied);
    };
    paced.framesWritten = [&hooks, &output](std::uint32_t written) {
        output.WriteBack();
        if (hooks.framesWritten) hooks.framesWritten(written);
    };
    paced.elapsedMs = [&hooks, &output](std::uint32_t ms) {
        output.WriteBack();
        if (hooks.elapsedMs) hooks.elapsedMs(ms);
    };
    return paced;
}

// Writes through `write` into the output's temporary, put in place over the target when done.
template <typename Write>
BackupResult WriteThroughOutput(const RecordingEntry& entry, const std::string& target,
                                BackupFormat format, const BackupHooks& hooks, Write write) {
    IgnoreFileSizeSignal();
    int ignored = 0;
    // Falls back to a local, so the code below need not test for null. The slot is cleared first,
    // or an error left by an earlier recording could be reported for this one.
    int& error = hooks.systemError ? *hooks.systemError : ignored;
    error = 0;
    if (format == BackupFormat::None) return BackupResult::TargetFailed;
    // Must come before the output is put in place, which would otherwise replace the recording
    // with its own copy.
    if (SameFile(entry.path, target)) return BackupResult::SameFile;
    OutputFile output(target);
    if (!output.Create(&error, !hooks.staleRemoved)) {
        // This one value tells a target that is not a regular file from other failures, and is
        // cleared so that the caller does not take it for a system error.
        if (error != kTargetNotFileError) return BackupResult::TargetFailed;
        error = 0;
        return BackupResult::TargetNotFile;
    }
    // The writers leave the system's error of the call that failed in hooks.systemError.
    BackupResult result = write(output.TemporaryName(), PacedHooks(hooks, output));
    // After a cancel or a failure PutInPlace is not reached, so an existing target keeps its
    // content. A failure to put the output in place turns Done into TargetFailed.
    if (result == BackupResult::Done && !output.PutInPlace(&error))
        result = BackupResult::TargetFailed;
    return result;
}

// Both formats share the room check and the progress callback, and report recorder ms instead of
// bytes or frames, so parts of either format can be added up on one bar.
BackupResult WriteRange(const RecordingEntry& entry, const std::string& temp, BackupFormat format,
                        std::uint64_t fromMs, std::uint64_t toMs, const BackupHooks& hooks) {
    RangeCopyResult fault = RangeCopyResult::Done;
    if (!OpenRecordingRange(entry, &fault, hooks.systemError)) return FromRangeCopy(fault);
    const std::string folder = FolderOf(temp);
    auto hasRoom = [&folder](std::uint64_t bytes) { return !IsDiskSpaceShort(folder, bytes); };
    auto progress = [&hooks](const AviExportProgress& p) {
        if (hooks.elapsedMs) hooks.elapsedMs(p.elapsedMs);
    };
    const std::wstring source = Utf8ToWide(entry.path.c_str());
    const std::wstring output = Utf8ToWide(temp.c_str());
    if (format == BackupFormat::Avi) {
        AviExportOptions options;
        options.base = static_cast<std::int64_t>(entry.result.start_offset);
        options.recordingBytes = entry.result.size;
        options.fromMs = fromMs;
        options.toMs = toMs;
        options.hasRoom = hasRoom;
        options.cancelled = hooks.cancelled;
        options.progress = progress;
        options.systemError = hooks.systemError;
        return FromAvi(ExportRecordingToAvi(source, output, options));
    }
    RecordingCutOptions options;
    options.base = static_cast<std::int64_t>(entry.result.start_offset);
    options.recordingBytes = entry.result.size;
    options.fromMs = fromMs;
    options.toMs = toMs;
    // The channel comes from the entry, not from its index record; the AVI branch above passes
    // none.
    options.channel = entry.channel;
    options.hasRoom = hasRoom;
    options.cancelled = hooks.cancelled;
    options.progress = progress;
    options.systemError = hooks.systemError;
    return FromAvi(CutRecordingToFile(source, output, options));
}

}  // namespace

BackupResult BackupRecording(const RecordingEntry& entry, const std::string& target,
                             BackupFormat format, const BackupHooks& hooks) {
    return WriteThroughOutput(
        entry, target, format, hooks, [&](const std::string& temp, const BackupHooks& paced) {
            // Format None has already been turned away by WriteThroughOutput, so anything but
            // Recording is AVI here.
            return format == BackupFormat::Recording ? CopyRecording(entry, temp, paced)
                                                     : WriteAvi(entry, temp, paced);
        });
}

BackupResult BackupRecordingRange(const RecordingEntry& entry, const std::string& target,
                                  BackupFormat format, std::uint64_t fromMs, std::uint64_t toMs,
                                  const BackupHooks& hooks) {
    return WriteThroughOutput(entry, target, format, hooks,
                              [&](const std::string& temp, const BackupHooks& paced) {
                                  // The paced hooks must be passed on, not the caller's, or the
                                  // output would get no write-back during the cut.
                                  return WriteRange(entry, temp, format, fromMs, toMs, paced);
                              });
}

std::uint32_t CountRecordingFrames(const RecordingEntry& entry) {
    std::wstring path = Utf8ToWide(entry.path.c_str());
    MediaFileHandle* h = ZR_FileOpen(path.c_str(), entry.result.start_offset, 0);
    // The caller cannot tell a recording that does not open from one without frames, so a share of
    // this count needs a test for 0 first.
    if (!h) return 0;
    std::uint32_t frames = ZR_FileGetVideoFrameCount(h) + ZR_FileGetAudioFrameCount(h);
    ZR_FileClose(h);
    return frames;
}
