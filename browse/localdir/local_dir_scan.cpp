/*
 * Turns a folder of copied recordings into entries and list rows, keeping no state between calls.
 * ScanRecordingFolder opens the matching files and numbers the entries, FileScannedEntries spreads
 * them over a channel map, and FilterLocalDir narrows that map to a range and bus number and
 * builds the rows through LocalDirRow. The filter reads the map alone, so an entry whose channel
 * had no key when it was filed does not reach the list. The list-file writer takes the same kind
 * of map; the recorder-root test works on paths only.
 */
#include "browse/localdir/local_dir_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"

namespace {

// A name without '_' gives an empty number, and so does one that starts with '_'; "1024_front.qbv"
// gives "1024".
std::wstring BusNumberOfName(const std::string& name) {
    const std::size_t cut = name.find('_');
    if (cut == std::string::npos) return {};
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(cut)).toStdWString();
}

std::wstring Number(unsigned long long value) {
    return std::to_wstring(value);
}

// Hours take as many digits as they need: 90061 seconds give "25:01:01". The largest 32-bit value
// has seven hour digits, which still fits the buffer.
std::wstring Duration(std::uint32_t seconds) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return text;
}

// Resolves links and ".." in the part of the path that exists. A failure comes back as an empty
// string, which IsOnRecorderRoot treats as no match.
std::string Canonical(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? std::string() : canonical.string();
}

}  // namespace

bool IsRecordingFileName(const std::string& name) {
    // The sum on the left keeps names shorter than four characters out of the loop, where size() -
    // 4 would wrap. Setting bit 0x20 folds case: 'Q' (0x51) becomes 'q' (0x71).
    for (std::size_t i = 0; i + 4 <= name.size(); ++i)
        if (name[i] == '.' && (name[i + 1] | 0x20) == 'q' && (name[i + 2] | 0x20) == 'b' &&
            (name[i + 3] | 0x20) == 'v')
            return true;
    return false;
}

std::vector<RecordingEntry> ScanRecordingFolder(const std::string& folder) {
    // Regular files only; the listing's type spares a stat per file, one is asked where the
    // file system does not tell or the name is a link.
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty result as one without recordings.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* item = readdir(dir)) {
            if (!IsRecordingFileName(item->d_name)) continue;
            if (item->d_type != DT_REG) {
                struct stat info {};
                if (item->d_type != DT_UNKNOWN && item->d_type != DT_LNK) continue;
                // Flag 0 follows links, so a link to a regular file counts as one; a dangling link
                // fails here and is skipped.
                if (fstatat(dirfd(dir), item->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                    continue;
            }
            names.emplace_back(item->d_name);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting makes the sequence numbers repeatable. The order is by
    // bytes, so "10_" comes before "9_".
    std::sort(names.begin(), names.end());

    std::vector<RecordingEntry> entries;
    entries.reserve(names.size());
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
        std::string path = prefix + name;
        // Qt's conversion: iconv per name costs as much as a tenth of the open.
        const std::wstring widePath =
            QString::fromUtf8(path.data(), qsizetype(path.size())).toStdWString();
        MediaFileHandle* file = ZR_FileOpen(widePath.c_str(), 0, 0);
        if (!file) continue;
        const int channel = ZR_FileGetChannel(file);
        const DWORD start = ZR_FileGetStartTime(file);
        // Widened before the addition, so an end past 32 bits shows in the check below instead of
        // wrapping. The duration is cut to whole seconds: 1999 adds 1.
        const unsigned long long end =
            static_cast<unsigned long long>(start) + ZR_FileGetDuration(file) / 1000;
        const std::uint64_t size = ZR_FileGetFileSize(file);
        // Closed before the range check, so a skipped recording leaves no handle open.
        ZR_FileClose(file);
        // The channel is stored plus one in a byte: 254 becomes 255, while 255 would wrap to 0.
        if (end > 0xFFFFFFFFull || channel < 0 || channel > 254) continue;

        RecordingEntry entry;
        entry.path = std::move(path);
        entry.result.channel = static_cast<BYTE>(channel + 1);
        entry.result.start = start;
        entry.result.end = static_cast<DWORD>(end);
        // Sizes past 32 bits are capped: a 5 GiB file is stored as 4294967295 bytes and listed as
        // 4194303 KB.
        entry.result.size = static_cast<DWORD>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
        // Counts the entries kept so far, so files that were skipped leave no gaps.
        entry.sequence = static_cast<int>(entries.size() + 1);
        // Zero-based here, one-based in result.channel.
        entry.channel = channel;
        entry.busNumber = BusNumberOfName(name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void FileScannedEntries(const std::vector<RecordingEntry>& entries, ChannelRecordingMap& channels,
                        std::vector<RecordingEntry>& all) {
    // The keys stay, as they decide which channels are filed. `all` is not emptied, so entries
    // from an earlier call remain in it.
    for (auto& [channel, list] : channels) list.clear();
    for (const RecordingEntry& entry : entries) {
        all.push_back(entry);
        auto node = channels.find(entry.result.channel);
        if (node != channels.end()) node->second.push_back(entry);
    }
}

RecordDisplayItem LocalDirRow(const RecordingEntry& entry, int rowNumber) {
    const index_result& r = entry.result;
    RecordDisplayItem row;
    row.rowIndex = static_cast<std::uint32_t>(rowNumber);
    row.sequence = static_cast<std::uint32_t>(entry.sequence);
    row.numberText = Number(static_cast<unsigned>(rowNumber));
    row.busNumber = entry.busNumber;
    row.channel = r.channel;
    row.channelText = Number(r.channel);
    row.start = r.start;
    row.end = r.end;
    row.startText = TimeText(r.start);
    row.endText = TimeText(r.end);
    row.sizeKb = r.size / 1024;
    row.sizeText = Number(row.sizeKb);
    // Unsigned times: an end before the start would wrap to a huge duration, so it shows 0.
    row.duration = r.end >= r.start ? r.end - r.start : 0;
    row.durationText = Duration(row.duration);
    return row;
}

LocalDirFilter FilterLocalDir(const ChannelRecordingMap& scanned, DWORD from, DWORD to,
                              const std::wstring* busNumber) {
    LocalDirFilter out;
    for (const auto& [channel, list] : scanned) {
        // Creates the key even when none of the channel's entries pass the filter.
        std::vector<RecordingEntry>& kept = out.channels[channel];
        for (const RecordingEntry& entry : list) {
            // For the range 100 to 200, a recording from 50 to 100 stays and one from 201 to 300
            // goes.
            if (!(entry.result.start <= to && entry.result.end >= from)) continue;
            // A null pointer means no bus filter; a pointer to an empty string keeps just the
            // entries without a number.
            if (busNumber && entry.busNumber != *busNumber) continue;
            kept.push_back(entry);
            out.list.push_back(entry);
        }
    }
    // Stable, so recordings with equal starts keep the map's channel order and, within a channel,
    // the scan order.
    std::stable_sort(out.list.begin(), out.list.end(),
                     [](const RecordingEntry& a, const RecordingEntry& b) {
                         return a.result.start > b.result.start;
                     });
    for (std::size_t i = 0; i < out.list.size(); ++i) {
        RecordingEntry& entry = out.list[i];
        // Numbered after sorting, so row 1 is the newest. The copies in out.channels were taken
        // earlier and keep their scan numbers.
        entry.rowNumber = entry.sequence = static_cast<int>(i + 1);
        out.rows.push_back(LocalDirRow(entry, entry.rowNumber));
    }
    return out;
}

bool WriteLocalListFile(const std::string& path, const ChannelRecordingMap& channels) {
    struct stat info {};
    // lstat looks at the name itself, so a link is seen as a link and refused rather than
    // followed.
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
        if (unlink(path.c_str()) != 0) return false;
    }
    // O_EXCL makes the open fail if the name has come back since the unlink.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it
        // too.
        close(fd);
        return false;
    }
    for (const auto& [channel, list] : channels)
        for (const RecordingEntry& entry : list)
            std::fprintf(file, "chn=%d,nWindow=%d,filename=%s,begintime=%s,car=%s\n", channel,
                         entry.channel, entry.path.c_str(), entry.startStamp.c_str(),
                         WideToUtf8(entry.busNumber.c_str()).c_str());
    // fclose writes out what is still buffered, so a failure there also gives false.
    return std::fclose(file) == 0;
}

bool IsOnRecorderRoot(const std::string& folder, const std::vector<std::string>& recorderRoots) {
    const std::string path = Canonical(folder);
    if (path.empty()) return false;
    for (const std::string& root : recorderRoots) {
        std::string base = Canonical(root);
        if (base.empty()) continue;
        if (path == base) return true;
        // The slash keeps the match on whole components: "/media/a/" matches "/media/a/x" but not
        // "/media/ab". The root "/" already ends in one.
        if (base.back() != '/') base += '/';
        if (path.compare(0, base.size(), base) == 0) return true;
    }
    return false;
}
