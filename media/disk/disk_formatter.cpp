/*
 * Empties a recorder disk by rewriting its index copies for the file count found in their own
 * headers and zeroing the start of the recording files. There are two routes. FormatIndexFiles
 * followed by ClearRecordFiles works file by file and puts nothing back; the first call stores the
 * root that the second one needs. ClearDisk runs two passes over a list of targets: PrepareTarget
 * checks each file and keeps its old bytes, then WriteTarget overwrites them, and a failed write
 * sends the list backwards through Restore. Both routes build the index with WriteFreshIndex and
 * report through the same step hook and progress counter.
 */
#include "media/disk/disk_formatter.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/disk/recorder_index.h"
#include "media/disk/saved_file_bytes.h"
#include "platform/disk_files.h"

namespace {

constexpr std::uint64_t kDescriptorsPerWrite = 4096;

bool WriteAll(std::FILE* f, const void* data, size_t size) {
    return std::fwrite(data, 1, size, f) == size;
}

// A failed fstat gives the largest 64-bit value, which cannot pass the callers' exact index length
// check.
std::uint64_t FileLength(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(st.st_size);
}

// As WriteAll, adding to *handed the bytes given to the file (written or not), which is as
// far as a failed write may have changed the file.
bool WriteCounted(std::FILE* f, const void* data, size_t size, std::uint64_t* handed) {
    // Counted before the write, because a failed fwrite may still have changed part of the range.
    // ResetIndexFile passes no counter, as it restores nothing.
    if (handed) *handed += size;
    return WriteAll(f, data, size);
}

// Header, descriptors and empty entry blocks of a fresh index, from byte 0.
bool WriteFreshIndex(std::FILE* f, int nr_files, const std::function<void(std::int64_t)>& step,
                     std::uint64_t* handed = nullptr) {
    // nr_files must be positive here, since the result of fillindexfilehead is not looked at; both
    // callers refuse other counts first.
    partition_index_header header{};
    fillindexfilehead(nr_files, &header);
    if (std::fseek(f, 0, SEEK_SET) != 0 || !WriteCounted(f, &header, sizeof(header), handed))
        return false;
    const std::uint64_t n = static_cast<std::uint64_t>(nr_files);
    std::vector<file_use_info> run(std::min(n, kDescriptorsPerWrite));
    // The last batch may be shorter than the buffer: 10000 files go out as 4096, 4096 and 1808
    // descriptors.
    for (std::uint64_t first = 0; first < n; first += run.size()) {
        std::uint64_t count = std::min<std::uint64_t>(run.size(), n - first);
        for (std::uint64_t s = 0; s < count; ++s) {
            file_use_info d{};
            // Numbering runs on across batches, so slot 0 of the second full batch gets file_no
            // 4096.
            d.file_no = static_cast<DWORD>(first + s);
            d.channel = 0xFF;
            d.unused = 0xFF;
            run[s] = d;
        }
        if (!WriteCounted(f, run.data(), count * sizeof(file_use_info), handed)) return false;
    }
    // Eight entry blocks go out per write. For 10 files the loop writes 8 blocks and then 2, and
    // the hook is told 8 and then 2, so the steps of one copy add up to its file count.
    const std::vector<char> zeros(kIndexEntryBlockSize * 8, 0);
    std::uint64_t left = n * kIndexEntryBlockSize;
    while (left > 0) {
        size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(left, zeros.size()));
        if (!WriteCounted(f, zeros.data(), chunk, handed)) return false;
        left -= chunk;
        if (step) step(static_cast<std::int64_t>(chunk / kIndexEntryBlockSize));
    }
    // Flushing here brings out a buffered write error while the caller can still report it as a
    // failed write.
    return std::fflush(f) == 0;
}

// Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process, so the
// length is compared beforehand and a too long index becomes an ordinary EFBIG refusal. An
// unreadable limit counts as none.
bool WithinFileSizeLimit(std::uint64_t length) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return length <= static_cast<std::uint64_t>(limit.rlim_cur);
}

// One file a clearing writes: its bytes as they were, and how far the clearing wrote it.
struct ClearTarget {
    std::string path;
    int recording = -1;  // the recording file's number; -1 for an index copy
    SavedFileBytes saved;
    std::uint64_t handed = 0;
};

// Opens the file for writing and keeps the bytes the clearing will overwrite; for an index
// copy also checks that it is the index its header describes and takes its file count.
bool PrepareTarget(ClearTarget& t, int* nrFiles, std::string* reason) {
    // Reset so that a refusal which sets no errno is not reported with a leftover one.
    errno = 0;
    FilePtr f = platform::OpenDiskFileForUpdate(t.path);
    if (!f) {
        *reason = SystemReason(t.path, errno);
        return false;
    }
    const std::uint64_t length = FileLength(f.get());
    // A recording file of 40 bytes keeps 40, a longer one 68. WriteTarget takes its zero count
    // from the saved bytes, so a short file does not grow.
    std::uint64_t keep = std::min<std::uint64_t>(length, CDiskFormatter::kClearedBytes);
    if (t.recording < 0) {
        partition_index_header header{};
        // A short read gives 0, and a stored count above the int range turns negative; both are
        // refused below.
        const int n = std::fread(&header, 1, sizeof(header), f.get()) == sizeof(header)
                          ? static_cast<int>(header.nr_files)
                          : 0;
        if (n <= 0 || length != index_file_length(static_cast<std::uint64_t>(n))) {
            *reason = SystemReason(t.path, EINVAL) + " (not a whole index)";
            return false;
        }
        if (!WithinFileSizeLimit(length)) {
            *reason = SystemReason(t.path, EFBIG);
            return false;
        }
        *nrFiles = n;
        // An index copy is overwritten from end to end, so all of it is held in memory for a
        // restore.
        keep = length;
    }
    std::string why;
    if (!t.saved.Read(f.get(), keep, &why)) {
        *reason = t.path + ": " + why;
        return false;
    }
    return true;
}

// Writes the target's cleared form: a fresh index of nrFiles, or a zeroed header object.
bool WriteTarget(ClearTarget& t, int nrFiles, const std::function<void(std::int64_t)>& step) {
    errno = 0;
    FilePtr f = platform::OpenDiskFileForUpdate(t.path);
    if (!f) return false;
    static const char kZeros[CDiskFormatter::kClearedBytes] = {};
    const bool written = t.recording < 0
                             ? WriteFreshIndex(f.get(), nrFiles, step, &t.handed)
                             : WriteCounted(f.get(), kZeros, size_t(t.saved.Size()), &t.handed) &&
                                   std::fflush(f.get()) == 0;
    if (!written) {
        // The close must not replace the write's reason.
        const int error = errno;
        f.reset();
        errno = error;
        return false;
    }
    // The close can still report a write error, so its result decides. release() hands the file
    // over so that it is not closed twice.
    return std::fclose(f.release()) == 0;
}

}  // namespace

int fillindexfilehead(int nr_files, partition_index_header* header) {
    if (!header || nr_files <= 0) {
        std::printf("Invalid argument...\n");
        return -1;
    }
    *header = partition_index_header{};
    header->word0 = 1;
    header->word2 = 1;
    header->nr_files = static_cast<DWORD>(nr_files);
    for (auto& record : header->current) {
        record.file_no = 0xFFFF;
        record.last_entry = 0;
    }
    // Computed last, over the filled header whose checksum field is still zero.
    header->checksum = index_header_checksum(*header);
    return 0;
}

int CDiskFormatter::FormatIndexFiles(const std::string& root) {
    std::string nameA = "INDEX00.BIN", nameB = "INDEX01.BIN";
    index_read_names(root, &nameA, &nameB);
    int result = ResetIndexFile(root, nameA);
    if (result == 0) result = ResetIndexFile(root, nameB);
    return result;
}

// Leaves root_ and nr_files_ behind for ClearRecordFiles and GetFileCount. nr_files_ is set as
// soon as the header is read, so it can hold a count even when the result is -1.
int CDiskFormatter::ResetIndexFile(const std::string& root, const std::string& name) {
    std::printf("### sizeof: partition_index_header=%d, file_use_info=%d\n",
                static_cast<int>(sizeof(partition_index_header)),
                static_cast<int>(sizeof(file_use_info)));
    if (root.empty()) return -1;
    root_ = root;
    const std::string path = platform::DiskFilePath(root, name);
    FilePtr f = platform::OpenDiskFileForUpdate(path);
    if (!f) return -1;
    partition_index_header header{};
    size_t got = std::fread(&header, 1, sizeof(header), f.get());
    if (got != sizeof(header)) {
        std::printf("Error: len=%d, partition_index_header=%d\n", static_cast<int>(got),
                    static_cast<int>(sizeof(header)));
        return -1;
    }
    const int n = static_cast<int>(header.nr_files);
    nr_files_ = n;
    std::printf("nr_files=%d\n", n);
    partition_index_header fresh{};
    // Called for its check of the count; WriteFreshIndex builds the header that is written.
    if (fillindexfilehead(n, &fresh) != 0) {
        std::printf("error in fillindexfilehead\n");
        return -1;
    }
    // Rewrite only a file that is the index its header describes; never grow one.
    if (FileLength(f.get()) != index_file_length(static_cast<std::uint64_t>(n))) {
        std::printf("file len error\n");
        return -1;
    }
    if (!WriteFreshIndex(f.get(), n, step_)) {
        std::printf("write error in %s\n", path.c_str());
        return -1;
    }
    return std::fclose(f.release()) == 0 ? 0 : -1;
}

// A file that fails is counted and the loop goes on to the next. Missing files still advance the
// progress.
int CDiskFormatter::ClearRecordFiles(int count) {
    if (root_.empty()) return 0;
    const platform::DiskFolder folder(root_);
    static const char kZeros[kClearedBytes] = {};
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "zeb%05d.qbv", i);
        const std::string path = folder.Find(name);
        if (!path.empty()) {
            FilePtr f = platform::OpenDiskFileForUpdate(path);
            bool cleared = false;
            if (f) {
                // A file shorter than the header object is zeroed only as far as it goes.
                size_t size = static_cast<size_t>(
                    std::min<std::uint64_t>(FileLength(f.get()), kClearedBytes));
                cleared = WriteAll(f.get(), kZeros, size) && std::fflush(f.get()) == 0 &&
                          std::fclose(f.release()) == 0;
            }
            if (!cleared) ++failed;
        }
        Advance(i);
    }
    // In index mode the last Advance left count - 1, for example 199 of 200, so the final value is
    // stored here. In add-one mode a store would wipe out what the counter held before this run.
    if (mode_ != kModeAddOne && progress_) progress_->store(count);
    return failed;
}

DiskClearResult CDiskFormatter::ClearDisk(const std::string& root) {
    DiskClearResult result;
    if (root.empty()) {
        result.reason = SystemReason(root, ENOENT);
        return result;
    }
    root_ = root;
    std::string nameA = "INDEX00.BIN", nameB = "INDEX01.BIN";
    index_read_names(root, &nameA, &nameB);
    std::vector<ClearTarget> targets(2);
    targets[0].path = platform::DiskFilePath(root, nameA);
    targets[1].path = platform::DiskFilePath(root, nameB);
    // With one path for both, the same file would be saved and rewritten as two targets.
    if (targets[0].path == targets[1].path) {
        result.reason = SystemReason(targets[0].path, EINVAL) + " (both index copies)";
        return result;
    }
    int nA = 0, nB = 0;
    if (!PrepareTarget(targets[0], &nA, &result.reason) ||
        !PrepareTarget(targets[1], &nB, &result.reason))
        return result;
    nr_files_ = nB;  // as FormatIndexFiles: the count of the copy read last
    // Room for both index copies and nB recordings, so the saved bytes are not moved about as the
    // list grows.
    targets.reserve(2 + static_cast<std::size_t>(nB));
    const platform::DiskFolder folder(root);
    for (int i = 0; i < nB; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "zeb%05d.qbv", i);
        ClearTarget t;
        t.path = folder.Find(name);
        t.recording = i;
        if (t.path.empty()) {
            // A name taken by something that is not a regular file is not "missing".
            const std::string plain = platform::JoinDiskPath(root, name);
            struct stat st {};
            if (::lstat(plain.c_str(), &st) != 0) {
                // A missing file gets this step but none for clearing, as it never becomes a
                // target.
                if (step_) step_(1);
                continue;
            }
            t.path = plain;
        }
        int unused = 0;
        // Returning here leaves the disk unwritten, since the writing pass starts only after this
        // loop.
        if (!PrepareTarget(t, &unused, &result.reason)) return result;
        targets.push_back(std::move(t));
        if (step_) step_(1);
    }

    for (std::size_t k = 0; k < targets.size(); ++k) {
        ClearTarget& t = targets[k];
        if (!WriteTarget(t, t.recording < 0 ? (k == 0 ? nA : nB) : 0, step_)) {
            // Taken before the restores, whose own system calls can change errno.
            result.reason = SystemReason(t.path, errno);
            result.written = true;
            // Back to the disk as it was, the file that failed first.
            for (std::size_t j = k + 1; j-- > 0;) {
                // With k = 3 this visits 3, 2, 1, 0; targets after k were not written. A restore
                // that fails is noted and the others are still tried.
                std::string why;
                if (!targets[j].saved.Restore(targets[j].path, targets[j].handed, &why))
                    result.unrestored.push_back(why);
            }
            return result;
        }
        // Index copies are left out because WriteFreshIndex has already told the hook about their
        // blocks.
        if (t.recording >= 0) Advance(t.recording);
    }
    if (mode_ != kModeAddOne && progress_) progress_->store(nB);
    result.cleared = true;
    return result;
}

// In index mode the counter shows the zero-based number of the file just done, so it reads 0 after
// the first. The hook is called whether or not a counter is set.
void CDiskFormatter::Advance(int index) {
    if (step_) step_(1);
    if (!progress_) return;
    if (mode_ == kModeAddOne)
        progress_->fetch_add(1);
    else
        progress_->store(index);
}
