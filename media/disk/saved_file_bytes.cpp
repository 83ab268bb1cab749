#include "media/disk/saved_file_bytes.h"

#include <errno.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "platform/disk_files.h"

std::string SystemReason(const std::string& path, int error) {
    return path + ": " + std::strerror(error ? error : EIO);
}

bool SavedFileBytes::Read(std::FILE* f, std::uint64_t length, std::string* reason) {
    chunks_.clear();
    size_ = 0;
    if (fseeko(f, 0, SEEK_SET) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> chunk;
    while (size_ < length) {
        chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - size_)));
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
        if (got < chunk.size() && std::ferror(f)) {
            *reason = std::strerror(errno ? errno : EIO);
            return false;
        }
        chunk.resize(got);
        size_ += got;
        const bool zeros =
            std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t b) { return b == 0; });
        chunks_.push_back(zeros ? std::vector<std::uint8_t>() : chunk);
        if (got < kChunk) break;  // the file ends here
    }
    return true;
}

const std::uint8_t* SavedFileBytes::Chunk(std::size_t c, std::size_t length,
                                          std::vector<std::uint8_t>* zeros) const {
    if (!chunks_[c].empty()) return chunks_[c].data();
    zeros->assign(length, 0);
    return zeros->data();
}

std::size_t SavedFileBytes::ChunkLength(std::size_t c, std::uint64_t extent) const {
    const std::uint64_t at = std::uint64_t(c) * kChunk;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(extent - at, chunks_[c].empty() ? kChunk : chunks_[c].size()));
}

bool SavedFileBytes::ChunkMatches(std::FILE* f, std::size_t c, std::uint64_t extent) const {
    const std::size_t length = ChunkLength(c, extent);
    std::vector<std::uint8_t> now(length), zeros;
    return fseeko(f, off_t(std::uint64_t(c) * kChunk), SEEK_SET) == 0 &&
           std::fread(now.data(), 1, length, f) == length &&
           std::memcmp(now.data(), Chunk(c, length, &zeros), length) == 0;
}

bool SavedFileBytes::Restore(const std::string& path, std::uint64_t extent,
                             std::string* reason) const {
    extent = std::min(extent, size_);
    if (extent == 0) return true;
    const std::size_t chunks = static_cast<std::size_t>((extent + kChunk - 1) / kChunk);
    errno = 0;
    FilePtr f = platform::OpenDiskFileForUpdate(path);
    if (!f) {
        // A file that refuses writing is still restored when nothing of it differs.
        const int error = errno;
        FilePtr look = platform::OpenDiskFileForReading(path);
        bool same = look != nullptr;
        for (std::size_t c = 0; same && c < chunks; ++c) same = ChunkMatches(look.get(), c, extent);
        if (same) return true;
        *reason = SystemReason(path, error);
        return false;
    }
    std::vector<std::uint8_t> zeros;
    for (std::size_t c = 0; c < chunks; ++c) {
        if (ChunkMatches(f.get(), c, extent)) continue;
        const std::size_t length = ChunkLength(c, extent);
        errno = 0;
        if (fseeko(f.get(), off_t(std::uint64_t(c) * kChunk), SEEK_SET) != 0 ||
            std::fwrite(Chunk(c, length, &zeros), 1, length, f.get()) != length ||
            std::fflush(f.get()) != 0) {
            *reason = SystemReason(path, errno);
            return false;
        }
    }
    errno = 0;
    if (std::fclose(f.release()) != 0) {
        *reason = SystemReason(path, errno);
        return false;
    }
    return true;
}
