#include "media/disk/index_repair.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/disk_files.h"

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kChunk = 128 * kSector;  // compared and added at a time

// Reads until `size` bytes came or the file ended: the count read, or -1 with errno.
ssize_t ReadFull(int fd, std::uint64_t offset, std::uint8_t* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, to + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

// Writes all `size` bytes, going on after a short write; false with errno.
bool WriteFull(int fd, std::uint64_t offset, const std::uint8_t* from, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, from + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Whether the file holds exactly `bytes` at `offset`.
bool Holds(int fd, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> now(bytes.size());
    return ReadFull(fd, offset, now.data(), now.size()) == ssize_t(now.size()) && now == bytes;
}

std::uint64_t LengthOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// Neighbouring sectors of copy A that differ from copy B: copy A's bytes, kept to put them
// back, and copy B's, to write.
struct ChangedRun {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    bool tried = false;  // a write was given here (a failed one may have changed part of it)
};

class InPlaceRepair {
  public:
    InPlaceRepair(const std::string& source, const std::string& target)
        : source_(source), target_(target) {}

    bool Run(IndexRepairFailure* failure) {
        failure->path = target_;
        failure->error = failure->restoreError = 0;
        try {
            if (!Prepare()) return Fail(failure, errno);
        } catch (const std::bad_alloc&) {
            return Fail(failure, ENOMEM);
        }
        if (!Write()) {
            const int error = errno ? errno : EIO;
            failure->restoreError = PutBack();
            return Fail(failure, error);
        }
        return true;
    }

  private:
    bool Fail(IndexRepairFailure* failure, int error) {
        failure->error = error ? error : EIO;
        std::printf("errno=%d,str=%s\n", failure->error, std::strerror(failure->error));
        return false;
    }

    // Opens both copies and keeps what the repair will change; nothing is written yet.
    bool Prepare() {
        errno = 0;
        b_ = platform::OpenDiskFileForReading(source_);
        if (!b_) return false;
        errno = 0;
        a_ = platform::OpenDiskFileForUpdate(target_);
        if (!a_ && errno == ENOENT) {
            a_ = platform::CreateDiskFile(target_);
            created_ = a_ != nullptr;
        }
        if (!a_) return false;
        lengthA_ = LengthOf(fileno(a_.get()));
        lengthB_ = LengthOf(fileno(b_.get()));
        std::vector<std::uint8_t> bytesA(kChunk), bytesB(kChunk);
        const std::uint64_t common = std::min(lengthA_, lengthB_);
        for (std::uint64_t at = 0; at < common; at += kChunk) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(kChunk, common - at));
            if (ReadFull(fileno(a_.get()), at, bytesA.data(), want) != ssize_t(want) ||
                ReadFull(fileno(b_.get()), at, bytesB.data(), want) != ssize_t(want))
                return ReadFailed();
            for (std::size_t s = 0; s < want; s += kSector) {
                const std::size_t n = std::min(kSector, want - s);
                if (std::memcmp(bytesA.data() + s, bytesB.data() + s, n) == 0) continue;
                if (runs_.empty() || runs_.back().offset + runs_.back().after.size() != at + s)
                    runs_.push_back(ChangedRun{at + s, {}, {}, false});
                ChangedRun& run = runs_.back();
                run.before.insert(run.before.end(), bytesA.begin() + s, bytesA.begin() + s + n);
                run.after.insert(run.after.end(), bytesB.begin() + s, bytesB.begin() + s + n);
            }
        }
        if (lengthA_ > lengthB_) {
            cut_.resize(std::size_t(lengthA_ - lengthB_));
            if (ReadFull(fileno(a_.get()), lengthB_, cut_.data(), cut_.size()) !=
                ssize_t(cut_.size()))
                return ReadFailed();
        }
        return true;
    }

    bool ReadFailed() {
        if (errno == 0) errno = EIO;  // the file ended early: it changed under the repair
        return false;
    }

    // What copy A lacks first: on a full card that is the write that fails, and it is undone
    // by cutting copy A back to its length, without another write.
    bool Write() {
        const int fd = fileno(a_.get());
        if (lengthA_ < lengthB_) {
            extended_ = true;
            std::vector<std::uint8_t> chunk(kChunk);
            for (std::uint64_t at = lengthA_; at < lengthB_; at += chunk.size()) {
                const std::size_t want =
                    std::size_t(std::min<std::uint64_t>(kChunk, lengthB_ - at));
                errno = 0;
                if (ReadFull(fileno(b_.get()), at, chunk.data(), want) != ssize_t(want))
                    return ReadFailed();
                if (!WriteFull(fd, at, chunk.data(), want)) return false;
            }
        }
        for (ChangedRun& run : runs_) {
            run.tried = true;
            if (!WriteFull(fd, run.offset, run.after.data(), run.after.size())) return false;
        }
        if (::fsync(fd) != 0) return false;
        if (lengthA_ > lengthB_) {
            cut_done_ = true;
            if (::ftruncate(fd, off_t(lengthB_)) != 0 || ::fsync(fd) != 0) return false;
        }
        return true;
    }

    // Copy A back as it was: the runs written, the cut bytes, its length. 0, or the first
    // reason something could not be put back.
    int PutBack() {
        int first = 0;
        auto failed = [&first] {
            if (first == 0) first = errno ? errno : EIO;
        };
        const int fd = fileno(a_.get());
        if (created_) {
            a_.reset();
            if (::unlink(target_.c_str()) != 0) failed();
            return first;
        }
        for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
            if (!run->tried || Holds(fd, run->offset, run->before)) continue;
            if (!WriteFull(fd, run->offset, run->before.data(), run->before.size())) failed();
        }
        if (cut_done_ && !Holds(fd, lengthB_, cut_) &&
            !WriteFull(fd, lengthB_, cut_.data(), cut_.size()))
            failed();
        if (extended_ && ::ftruncate(fd, off_t(lengthA_)) != 0) failed();
        if (::fsync(fd) != 0) failed();
        return first;
    }

    const std::string source_, target_;
    FilePtr a_, b_;
    std::uint64_t lengthA_ = 0, lengthB_ = 0;
    std::vector<ChangedRun> runs_;
    std::vector<std::uint8_t> cut_;  // copy A's bytes beyond copy B's length
    bool created_ = false, extended_ = false, cut_done_ = false;
};

}  // namespace

bool RepairIndexCopy(const std::string& source, const std::string& target,
                     IndexRepairFailure* failure) {
    return InPlaceRepair(source, target).Run(failure);
}
