/*
 * Describes recorder disks for the user's question, then clears the ones that still match that
 * description. DescribeClearDisks notes each disk's device, index headers and file count, and
 * DiskClearTotal turns the counts into the length of the progress bar. RunDiskClear later takes
 * the same list, has CheckClearDisk compare each disk with its description, and hands a disk to
 * the formatter only when nothing has changed. A failed disk is recorded and the loop goes on to
 * the next.
 */
#include "browse/search/disk_clear_job.h"

#include <sys/stat.h>

#include <QStorageInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/disk/disk_formatter.h"
#include "media/disk/recorder_index.h"
#include "platform/disk_files.h"

namespace {

struct IndexCopy {
    std::string path;
    std::vector<std::uint8_t> header;  // empty when unreadable
    std::uint64_t length = 0;
    bool regular = false;
};

// The two copies' paths, named as the formatter names them.
void IndexPaths(const std::string& root, std::string* a, std::string* b) {
    std::string nameA = "INDEX00.BIN", nameB = "INDEX01.BIN";
    // The names set above are the defaults passed in; index_read_names gets pointers to both and
    // may replace them.
    index_read_names(root, &nameA, &nameB);
    *a = platform::DiskFilePath(root, nameA);
    *b = platform::DiskFilePath(root, nameB);
}

IndexCopy ReadCopy(const std::string& path) {
    IndexCopy copy;
    copy.path = path;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of an index file counts as not
    // regular and its header stays empty.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return copy;
    copy.regular = true;
    copy.length = static_cast<std::uint64_t>(st.st_size);
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return copy;
    std::vector<std::uint8_t> header(kIndexHeaderBytes);
    // Only a full 512-byte read is kept. A shorter file leaves the header empty, which callers
    // take as unreadable.
    if (std::fread(header.data(), 1, header.size(), f.get()) == header.size())
        copy.header = std::move(header);
    return copy;
}

int HeaderFiles(const std::vector<std::uint8_t>& header) {
    if (header.size() < kIndexHeaderBytes) return 0;
    partition_index_header h;
    std::memcpy(&h, header.data(), sizeof(h));
    return static_cast<int>(h.nr_files);
}

// A copy the formatter may rewrite in place: a regular file whose header names N > 0 files
// and whose length is the index of N files.
bool CopySound(const IndexCopy& copy) {
    // The order of the tests matters: n is known to be positive before it is made unsigned, so a
    // negative count cannot turn into a huge file length.
    const int n = HeaderFiles(copy.header);
    return copy.regular && n > 0 && copy.length == index_file_length(std::uint64_t(n));
}

// The root path alone proves nothing, as another card can be mounted at the same place; the device
// now behind it must equal the one noted at the probe.
bool SameDrive(const ClearDisk& disk) {
    const QString device = QString::fromUtf8(QStorageInfo(disk.drive.drive.root).device());
    return device == disk.drive.drive.device && IsRecorderRoot(disk.drive.drive.root);
}

}  // namespace

std::vector<ClearDisk> DescribeClearDisks(const std::vector<RecorderDrive>& drives) {
    const std::vector<QString> named =
        ParseRecorderRoots(QString::fromLocal8Bit(std::getenv("KORVANE_RECORDER_ROOTS")));
    std::vector<ClearDisk> disks;
    for (const RecorderDrive& drive : drives) {
        ClearDisk disk;
        disk.drive = drive;
        const QStorageInfo volume(drive.drive.root);
        // A root named in the variable counts as a folder only if it is not itself the top of its
        // volume; a named mount point is still shown as a drive with its label.
        disk.folder = std::find(named.begin(), named.end(), drive.drive.root) != named.end() &&
                      volume.rootPath() != drive.drive.root;
        disk.label = disk.folder ? QString() : volume.name();
        std::string a, b;
        IndexPaths(drive.rootUtf8, &a, &b);
        disk.headerA = ReadCopy(a).header;
        disk.headerB = ReadCopy(b).header;
        // A count that comes out negative as an int is held at 0, so it cannot shrink the job's
        // total.
        disk.nrFiles = std::max(0, HeaderFiles(disk.headerA));
        disks.push_back(std::move(disk));
    }
    return disks;
}

std::int64_t DiskClearTotal(const std::vector<ClearDisk>& disks) {
    std::int64_t total = 0;
    // Disks of 10, 0 and 25 files give 40 + 0 + 100 = 140 steps.
    for (const ClearDisk& disk : disks) total += kClearStepsPerFile * disk.nrFiles;
    return total;
}

ClearRefusal CheckClearDisk(const ClearDisk& disk) {
    if (!SameDrive(disk)) return ClearRefusal::Replaced;
    std::string a, b;
    IndexPaths(disk.drive.rootUtf8, &a, &b);
    const IndexCopy copyA = ReadCopy(a), copyB = ReadCopy(b);
    if (copyA.header.empty() || copyB.header.empty()) return ClearRefusal::BadIndex;
    // The headers must match byte for byte. A copy that was unreadable at the question but can be
    // read now also differs, and so gives Replaced.
    if (copyA.header != disk.headerA || copyB.header != disk.headerB) return ClearRefusal::Replaced;
    // If both names lead to the same path, there is only one file and no second copy, so the disk
    // is refused.
    if (a == b || !CopySound(copyA) || !CopySound(copyB)) return ClearRefusal::BadIndex;
    return ClearRefusal::None;
}

shell::JobOutcome RunDiskClear(shell::JobState& job, const std::vector<ClearDisk>& disks,
                               std::vector<ClearFailure>* failed) {
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const ClearDisk& disk = disks[i];
        const std::int64_t before = job.Progress();
        const std::int64_t share = kClearStepsPerFile * disk.nrFiles;
        ClearFailure failure;
        failure.disk = i;
        failure.refusal = CheckClearDisk(disk);
        if (failure.refusal == ClearRefusal::None) {
            CDiskFormatter formatter;
            formatter.SetStepHook([&job](std::int64_t steps) { job.Advance(steps); });
            DiskClearResult result = formatter.ClearDisk(disk.drive.rootUtf8);
            if (!result.cleared) {
                failure.refusal = ClearRefusal::Refused;
                failure.reason = std::move(result.reason);
                failure.written = result.written;
                failure.unrestored = std::move(result.unrestored);
            }
        }
        if (failure.refusal != ClearRefusal::None) {
            std::printf("disk %s not cleared (%d) %s\n", disk.drive.rootUtf8.c_str(),
                        static_cast<int>(failure.refusal), failure.reason.c_str());
            failed->push_back(std::move(failure));
        }
        // Set from the start value rather than added, so steps already counted before a failure
        // are not counted twice: a 10-file disk begun at 100 ends at 140 either way.
        job.SetProgress(before + share);  // a disk left out still fills its part of the bar
    }
    // The result depends on the whole list, so `failed` must be empty when the job starts.
    return failed->empty() ? shell::JobOutcome::Done : shell::JobOutcome::Aborted;
}
