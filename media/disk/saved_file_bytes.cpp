/*
 * Keeps a file's leading bytes in memory and later writes back the sectors that differ. Read
 * splits the file into runs of 2048 sectors; at_ records for each sector whether it was all zeros
 * or where its bytes lie in the run's block. Restore walks the same sectors, comparing each with
 * the file through SectorMatches before writing. Sector turns a sector number back into saved
 * bytes for both steps.
 */
#include "media/disk/saved_file_bytes.h"

#include <errno.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/disk_files.h"

namespace {

// What a zero sector holds; shared by every kept file.
const std::uint8_t kZeroSector[512] = {};

}  // namespace

std::string SystemReason(const std::string& path, int error) {
    return path + ": " + std::strerror(error ? error : EIO);
}

void SavedFileBytes::Clear() {
    runs_.clear();
    at_.clear();
    size_ = 0;
}

bool SavedFileBytes::Read(std::FILE* f, std::uint64_t length, std::string* reason) {
    static_assert(kSector == sizeof kZeroSector, "a zero sector is one sector");
    Clear();
    if (fseeko(f, 0, SEEK_SET) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    try {
        constexpr std::size_t kRun = kSectorsPerRun * kSector;
        // The read buffer is as large as what is kept at most: 68 bytes for a header object.
        std::vector<std::uint8_t> run(
            static_cast<std::size_t>(std::min<std::uint64_t>(kRun, length)));
        while (size_ < length) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kRun, length - size_));
            const std::size_t got = std::fread(run.data(), 1, want, f);
            // A short count alone may just be the end of the file; only ferror makes it a failure,
            // and then nothing half read is kept.
            if (got < want && std::ferror(f)) {
                *reason = std::strerror(errno ? errno : EIO);
                Clear();
                return false;
            }
            // Every run but the last is whole, so sector s lies in run s / kSectorsPerRun.
            std::size_t keptBytes = 0;
            const std::size_t first = at_.size();
            // Restarts for each run and reaches at most 2048, so it fits the 16 bits of at_.
            std::uint16_t kept = 0;
            for (std::size_t p = 0; p < got; p += kSector) {
                const std::size_t n = std::min(kSector, got - p);
                if (std::memcmp(run.data() + p, kZeroSector, n) == 0) {
                    at_.push_back(0);
                    continue;
                }
                at_.push_back(++kept);
                keptBytes += n;
            }
            // The first pass counted the kept bytes, so the block is allocated once at its exact
            // size and the second pass only copies.
            std::vector<std::uint8_t> block(keptBytes);
            std::size_t to = 0;
            for (std::size_t s = first; s < at_.size(); ++s) {
                if (at_[s] == 0) continue;
                const std::size_t p = (s - first) * kSector;
                const std::size_t n = std::min(kSector, got - p);
                std::memcpy(block.data() + to, run.data() + p, n);
                to += n;
            }
            runs_.push_back(std::move(block));
            size_ += got;
            if (got < want) break;  // the file ends here
        }
    } catch (const std::bad_alloc&) {
        *reason = std::strerror(ENOMEM);
        Clear();
        return false;
    }
    return true;
}

// Sector 2050 lies in run 1; if at_ holds 3 there, its bytes start at 2 * 512 = 1024 in that
// block. s must lie within what was read, as there is no bounds check.
const std::uint8_t* SavedFileBytes::Sector(std::size_t s) const {
    if (at_[s] == 0) return kZeroSector;
    return runs_[s / kSectorsPerRun].data() + std::size_t(at_[s] - 1) * kSector;
}

// With an extent of 600, sector 0 has 512 bytes and sector 1 has 88.
std::size_t SavedFileBytes::SectorLength(std::size_t s, std::uint64_t extent) const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(extent - std::uint64_t(s) * kSector, kSector));
}

// A file that has become too short fails the read and counts as different, so Restore writes the
// sector again.
bool SavedFileBytes::SectorMatches(std::FILE* f, std::size_t s, std::uint64_t extent,
                                   std::vector<std::uint8_t>* buffer) const {
    const std::size_t length = SectorLength(s, extent);
    buffer->resize(length);
    return fseeko(f, off_t(std::uint64_t(s) * kSector), SEEK_SET) == 0 &&
           std::fread(buffer->data(), 1, length, f) == length &&
           std::memcmp(buffer->data(), Sector(s), length) == 0;
}

bool SavedFileBytes::Restore(const std::string& path, std::uint64_t extent,
                             std::string* reason) const {
    // Nothing beyond the saved bytes can be put back, and this also keeps the sector numbers
    // within at_.
    extent = std::min(extent, size_);
    if (extent == 0) return true;
    const std::size_t sectors = static_cast<std::size_t>((extent + kSector - 1) / kSector);
    std::vector<std::uint8_t> buffer;
    errno = 0;
    FilePtr f = platform::OpenDiskFileForUpdate(path);
    if (!f) {
        // A file that refuses writing is still restored when nothing of it differs.
        const int error = errno;
        FilePtr look = platform::OpenDiskFileForReading(path);
        bool same = look != nullptr;
        for (std::size_t s = 0; same && s < sectors; ++s)
            same = SectorMatches(look.get(), s, extent, &buffer);
        if (same) return true;
        *reason = SystemReason(path, error);
        return false;
    }
    for (std::size_t s = 0; s < sectors; ++s) {
        if (SectorMatches(f.get(), s, extent, &buffer)) continue;
        const std::size_t length = SectorLength(s, extent);
        errno = 0;
        // The seek returns to the sector's start after the comparison read and is required between
        // reading and writing one stream. Flushing at once reports a failed write at its own
        // sector.
        if (fseeko(f.get(), off_t(std::uint64_t(s) * kSector), SEEK_SET) != 0 ||
            std::fwrite(Sector(s), 1, length, f.get()) != length || std::fflush(f.get()) != 0) {
            *reason = SystemReason(path, errno);
            return false;
        }
    }
    errno = 0;
    // release hands the file over so that it is closed once, here, where a failure of the close
    // can still be reported.
    if (std::fclose(f.release()) != 0) {
        *reason = SystemReason(path, errno);
        return false;
    }
    return true;
}
