#include "converter/convert_worker.h"

#include <algorithm>
#include <cstdint>

#include "media/export/avi_export.h"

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
        case AviExportResult::TargetFailed:
            return ConvertResult::TargetFailed;
        case AviExportResult::WriteFailed:
            return ConvertResult::WriteFailed;
        case AviExportResult::Cancelled:
            return ConvertResult::Stopped;
    }
    return ConvertResult::WriteFailed;
}

}  // namespace

ConvertResult ConvertRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                    const std::function<void(int percent)>& progress,
                                    const std::atomic<bool>& stop, ConvertReach* reach) {
    AviExportOptions options;
    options.fromMs = 0;  // the first key frame
    options.cancelled = [&stop] { return stop.load(); };
    int lastPercent = -1;
    ConvertReach reached;
    options.progress = [&](const AviExportProgress& p) {
        reached.videoFrames = p.videoFrames;
        reached.elapsedMs = p.elapsedMs;
        if (!progress) return;
        // The share of the recording's duration that the frame's stamp has reached.
        std::uint64_t share = p.durationMs ? std::uint64_t{p.stampMs} * 100 / p.durationMs : 0;
        int percent = static_cast<int>(std::min<std::uint64_t>(share, 100));
        if (percent != lastPercent) progress(percent);
        lastPercent = percent;
    };
    // A recording that cannot be read whole leaves its AVI as far as it came, as every
    // failed conversion does; the message says how far.
    ConvertResult result = FromExport(ExportRecordingToAvi(source, target, options));
    if (reach) *reach = reached;
    // A conversion that never opened both files leaves the bar where it was.
    bool opened = result != ConvertResult::SameFile && result != ConvertResult::SourceFailed &&
                  result != ConvertResult::TargetFailed;
    if (opened && progress) progress(100);
    return result;
}
