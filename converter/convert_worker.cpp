#include "converter/convert_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "media/core/str_convert.h"
#include "media/export/avi_export.h"
#include "media/export/output_files.h"

namespace {

ConvertResult FromExport(AviExportResult result) {
    switch (result) {
        case AviExportResult::Done:
            return ConvertResult::Finished;
        case AviExportResult::ReadFailed:
            return ConvertResult::ReadFailed;
        case AviExportResult::SameFile:
            return ConvertResult::SameFile;
        case AviExportResult::SourceFailed:
        case AviExportResult::NothingInRange:  // a whole recording without a single frame
            return ConvertResult::SourceFailed;
        case AviExportResult::NoRoom:
            return ConvertResult::WriteFailed;
        case AviExportResult::TargetFailed:
            return ConvertResult::TargetFailed;
        case AviExportResult::WriteFailed:
            return ConvertResult::WriteFailed;
        case AviExportResult::Cancelled:
            return ConvertResult::Stopped;
    }
    return ConvertResult::WriteFailed;
}

// What the source is, asked of the system before the recording is opened: opened without
// waiting, so that a fifo or a device is told at once (as no recording file) rather than
// blocking the conversion.
enum class SourceKind { File, NotAFile, Failed };
SourceKind SourceKindOf(const std::string& source, int* systemError) {
    *systemError = 0;
    const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *systemError = errno;
        return SourceKind::Failed;
    }
    struct stat st {};
    SourceKind kind = SourceKind::File;
    if (fstat(fd, &st) != 0) {
        *systemError = errno;
        kind = SourceKind::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        *systemError = EISDIR;
        kind = SourceKind::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        kind = SourceKind::NotAFile;
    }
    close(fd);
    return kind;
}

}  // namespace

ConvertResult CheckConvertTarget(const std::wstring& target, int* systemError) {
    const std::string path = WideToUtf8(target.c_str());
    *systemError = 0;
    switch (TargetKindOf(path)) {
        case OutputTargetKind::Folder:
            *systemError = EISDIR;
            return ConvertResult::TargetNotFile;
        case OutputTargetKind::Other:
            return ConvertResult::TargetNotFile;
        case OutputTargetKind::Missing:
        case OutputTargetKind::File:
            break;
    }
    return IsTargetBeingWritten(path) ? ConvertResult::TargetBusy : ConvertResult::Finished;
}

ConvertResult ConvertRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                    const std::function<void(int percent)>& progress,
                                    const std::atomic<bool>& stop, ConvertReach* reach) {
    ConvertReach reached;
    auto end = [&](ConvertResult result, int systemError) {
        reached.systemError = systemError;
        if (reach) *reach = reached;
        return result;
    };
    IgnoreFileSizeSignal();
    const std::string targetPath = WideToUtf8(target.c_str());
    if (IsSameFilePath(source, target)) return end(ConvertResult::SameFile, 0);
    int sourceError = 0;
    switch (SourceKindOf(WideToUtf8(source.c_str()), &sourceError)) {
        case SourceKind::Failed:
            return end(ConvertResult::SourceFailed, sourceError);
        case SourceKind::NotAFile:
            return end(ConvertResult::NotARecording, 0);
        case SourceKind::File:
            break;
    }
    int targetError = 0;
    const ConvertResult refused = CheckConvertTarget(target, &targetError);
    if (refused != ConvertResult::Finished) return end(refused, targetError);
    const std::string folder = FolderOf(targetPath);

    OutputFile output(targetPath);
    int systemError = 0;
    // A folder that cannot take the AVI says why before its room is asked.
    if (!output.Create(&systemError)) {
        if (systemError == kTargetNotFileError) return end(ConvertResult::TargetNotFile, 0);
        if (systemError == EISDIR) return end(ConvertResult::TargetNotFile, EISDIR);
        return end(ConvertResult::TargetFailed, systemError);
    }
    // Asked again once this conversion's own temporary is there, so that of two conversions
    // started at once onto one target, no more than one goes on.
    if (IsTargetBeingWritten(targetPath, output.TemporaryName()))
        return end(ConvertResult::TargetBusy, 0);
    AviExportOptions options;
    options.fromMs = 0;  // the first key frame
    options.cancelled = [&stop] { return stop.load(std::memory_order_relaxed); };
    options.systemError = &systemError;
    options.hasRoom = [&folder](std::uint64_t bytes) { return !IsDiskSpaceShort(folder, bytes); };
    int lastPercent = -1;
    options.progress = [&](const AviExportProgress& p) {
        output.WriteBack();  // the bar follows what the disk has taken
        reached.videoFrames = p.videoFrames;
        reached.audioFrames = p.audioFrames;
        reached.elapsedMs = p.elapsedMs;
        if (!progress) return;
        // The share of the recording's duration that the frame's stamp has reached.
        std::uint64_t share = p.durationMs ? std::uint64_t{p.stampMs} * 100 / p.durationMs : 0;
        int percent = static_cast<int>(std::min<std::uint64_t>(share, 100));
        if (percent != lastPercent) progress(percent);
        lastPercent = percent;
    };
    const AviExportResult exported =
        ExportRecordingToAvi(source, Utf8ToWide(output.TemporaryName().c_str()), options);
    ConvertResult result = FromExport(exported);
    if (exported == AviExportResult::NoRoom) systemError = ENOSPC;
    // A recording the container cannot open was readable as a file: it is no recording,
    // unless reading it failed (a bad sector in its header), which is told as the system's.
    if (result == ConvertResult::SourceFailed)
        return systemError != 0 ? end(ConvertResult::SourceFailed, systemError)
                                : end(ConvertResult::NotARecording, 0);
    if (result == ConvertResult::TargetFailed) return end(result, systemError);

    // A recording that cannot be read whole still gives a whole AVI of what was read.
    const bool wrote = reached.videoFrames + reached.audioFrames > 0;
    const bool keep =
        result == ConvertResult::Finished || (result == ConvertResult::ReadFailed && wrote);
    if (keep && !output.PutInPlace(&systemError)) result = ConvertResult::WriteFailed;
    if (progress) progress(100);  // the AVI was opened: the bar ends full, as the loop ended
    return end(result, keep && result != ConvertResult::WriteFailed ? 0 : systemError);
}
