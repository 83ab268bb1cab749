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

// Reads exactly `size` bytes; false with errno (EIO when the file ends before them).
bool ReadExactly(int fd, std::uint64_t offset, std::uint8_t* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, to + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        got += std::size_t(n);
    }
    return true;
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
    return ReadExactly(fd, offset, now.data(), now.size()) && now == bytes;
}

bool LengthOf(int fd, std::uint64_t* length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    *length = std::uint64_t(st.st_size);
    return true;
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
        int error = 0;
        try {
            if (!Prepare()) error = errno ? errno : EIO;
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
        if (error != 0) {
            if (created_) failure->restoreError = PutBack();  // the new empty file goes again
            return Fail(failure, error);
        }
        if (!Write()) {
            error = errno;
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
        if (!a_ || !LengthOf(fileno(a_.get()), &lengthA_) || !LengthOf(fileno(b_.get()), &lengthB_))
            return false;
        std::vector<std::uint8_t> bytesA(kChunk), bytesB(kChunk);
        const std::uint64_t common = std::min(lengthA_, lengthB_);
        for (std::uint64_t at = 0; at < common; at += kChunk) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(kChunk, common - at));
            if (!ReadExactly(fileno(a_.get()), at, bytesA.data(), want) ||
                !ReadExactly(fileno(b_.get()), at, bytesB.data(), want))
                return false;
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
            if (!ReadExactly(fileno(a_.get()), lengthB_, cut_.data(), cut_.size())) return false;
        }
        return true;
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
                if (!ReadExactly(fileno(b_.get()), at, chunk.data(), want) ||
                    !WriteFull(fd, at, chunk.data(), want))
                    return false;
            }
        }
        for (ChangedRun& run : runs_) {
            run.tried = true;
            if (!WriteFull(fd, run.offset, run.after.data(), run.after.size())) return false;
        }
        if (::fsync(fd) != 0) return false;
        if (lengthA_ > lengthB_) {
            cutDone_ = true;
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
        if (cutDone_ && !Holds(fd, lengthB_, cut_) &&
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
    bool created_ = false, extended_ = false, cutDone_ = false;
};

}  // namespace

bool RepairIndexCopy(const std::string& source, const std::string& target,
                     IndexRepairFailure* failure) {
    return InPlaceRepair(source, target).Run(failure);
}
