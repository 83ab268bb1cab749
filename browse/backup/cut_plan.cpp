/*
 * Turns a marked time range into the list of parts to write. MakeCutParts skips repeated entries,
 * gets each recording's real span from RecordingSpanMs, drops those outside the range, clamps the
 * others and names each with CutOutputName. Spans come from opening the recording files, so
 * planning reads the disk. The range and the parts are in ms, the index's times in seconds.
 */
#include "browse/backup/cut_plan.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "media/container/custommp4.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/export/output_files.h"
#include "media/export/range_reader.h"
#include "platform/disk_files.h"
#include "shell/time_helpers.h"

namespace {

// The division drops the ms, so parts that begin at 5000 and 5999 get the same stamp.
std::string Stamp(std::uint64_t ms) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(ms / 1000), &t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return stamp;
}

// The entry's bus number, else the bus-number text of its index record.
std::string BusText(const RecordingEntry& entry) {
    if (!entry.busNumber.empty()) return CleanFileNameText(WideToUtf8(entry.busNumber.c_str()));
    CStrConvert bus;
    bus.SetNarrow(index_bus_number(entry.result).c_str());
    return bus.GetWide() ? CleanFileNameText(WideToUtf8(bus.GetWide())) : std::string();
}

}  // namespace

bool RecordingSpanMs(const RecordingEntry& entry, std::uint64_t* startMs, std::uint64_t* endMs) {
    const std::wstring path = Utf8ToWide(entry.path.c_str());
    MediaFileHandle* h = ZR_FileOpen(path.c_str(), entry.result.start_offset, kZrFileRead);
    // On failure the outputs stay untouched, so the caller must give them values of its own.
    if (!h) return false;
    *startMs = RecorderMs(ZR_FileGetStartTime(h));
    *endMs = *startMs + custommp4_get_last_time_stamp(h->container);
    ZR_FileClose(h);
    return true;
}

// For channel 3, a play-by-time AVI at index 0 ends in _CH3_<stamp>_0.avi, while a recording file
// from window 0 ends in _CH03_<stamp>_1.qbv. A local AVI is named by its stamp alone.
std::string CutOutputName(const CutRequest& request, const RecordingEntry& entry,
                          std::uint64_t beginMs, std::size_t index) {
    const std::string bus = BusText(entry);
    const int channel = entry.result.channel;
    char ch[16];
    const char* suffix = request.avi ? ".avi" : ".qbv";
    if (request.byTime) {
        std::snprintf(ch, sizeof ch, "CH%d", channel);
        return bus + "_" + ch + "_" + Stamp(beginMs) + "_" + std::to_string(index) + suffix;
    }
    if (request.avi) {
        if (request.localFile) return Stamp(beginMs) + suffix;
        std::snprintf(ch, sizeof ch, "CH%d", channel);
    } else {
        std::snprintf(ch, sizeof ch, "CH%02d", channel);
        if (request.localFile) return bus + "_" + ch + Stamp(beginMs) + suffix;
    }
    return bus + "_" + ch + "_" + Stamp(beginMs) + "_" + std::to_string(request.window + 1) +
           suffix;
}

std::vector<CutPart> MakeCutParts(const CutRequest& request) {
    std::vector<CutPart> parts;
    // Equal bounds count as no range either: 5000 to 5000 gives no parts.
    if (request.toMs <= request.fromMs) return parts;
    std::set<std::tuple<std::string, std::uint64_t, int>> seen;
    for (std::size_t index = 0; index < request.entries.size(); ++index) {
        const RecordingEntry& entry = request.entries[index];
        // The offset is in the key because one file can hold several recordings. A skipped repeat
        // still uses up its index, so later names keep their entry's position.
        if (!seen.insert({entry.path, entry.result.start_offset, entry.channel}).second) continue;
        std::uint64_t start = 0, end = 0;
        // A recording that does not open is judged by the index's seconds; the ull factor keeps
        // 1700000000 * 1000 from overflowing 32 bits.
        if (!RecordingSpanMs(entry, &start, &end)) {
            // Told as a failed part by the writer, named by the index's start.
            if (entry.result.end * 1000ull < request.fromMs ||
                entry.result.start * 1000ull > request.toMs)
                continue;
            start = RecorderMs(entry.result.start);
            end = RecorderMs(entry.result.end);
        }
        // Both ends are inclusive: a recording that ends at 10000 still gives a part for a range
        // from 10000.
        if (end < request.fromMs || start > request.toMs) continue;
        CutPart part;
        part.entry = entry;
        // With a range of 10000 to 20000, a recording of 12000 to 18000 is whole, while one of
        // 15000 to 25000 becomes a trimmed part of 15000 to 20000.
        part.whole = request.fromMs <= start && end <= request.toMs;
        part.fromMs = std::max(request.fromMs, start);
        part.toMs = std::min(request.toMs, end);
        // The clamped begin is passed, so a trimmed part is stamped with where it starts, not with
        // the recording's start.
        const std::string name = CutOutputName(request, entry, part.fromMs, index);
        part.target = platform::JoinDiskPath(request.folder, CleanFileNameText(name));
        parts.push_back(std::move(part));
    }
    return parts;
}
