#include "media/disk/saved_file_bytes.h"

#include <errno.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/disk_files.h"

std::string SystemReason(const std::string& path, int error) {
    return path + ": " + std::strerror(error ? error : EIO);
}

bool SavedFileBytes::Read(std::FILE* f, std::uint64_t length, std::string* reason) {
    kept_.clear();
    keptPages_ = 0;
    at_.clear();
    size_ = 0;
    if (fseeko(f, 0, SEEK_SET) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    try {
        constexpr std::size_t kBlock = 256 * kPage;
        std::vector<std::uint8_t> block(kBlock);
        while (size_ < length) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - size_));
            const std::size_t got = std::fread(block.data(), 1, want, f);
            if (got < want && std::ferror(f)) {
                *reason = std::strerror(errno ? errno : EIO);
                return false;
            }
            for (std::size_t p = 0; p < got; p += kPage) {
                const std::size_t n = std::min(kPage, got - p);
                const std::uint8_t* page = block.data() + p;
                if (std::memcmp(page, zeros_.data(), n) == 0) {
                    at_.push_back(0);
                    continue;
                }
                if (keptPages_ % kPagesPerBlock == 0)
                    kept_.emplace_back(kPagesPerBlock * kPage, std::uint8_t{0});
                std::memcpy(kept_.back().data() + (keptPages_ % kPagesPerBlock) * kPage, page, n);
                at_.push_back(static_cast<std::uint32_t>(++keptPages_));
            }
            size_ += got;
            if (got < want) break;  // the file ends here
        }
    } catch (const std::bad_alloc&) {
        *reason = std::strerror(ENOMEM);
        kept_.clear();
        keptPages_ = 0;
        at_.clear();
        size_ = 0;
        return false;
    }
    return true;
}

const std::uint8_t* SavedFileBytes::Page(std::size_t p) const {
    if (at_[p] == 0) return zeros_.data();
    const std::size_t k = at_[p] - 1;
    return kept_[k / kPagesPerBlock].data() + (k % kPagesPerBlock) * kPage;
}

std::size_t SavedFileBytes::PageLength(std::size_t p, std::uint64_t extent) const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(extent - std::uint64_t(p) * kPage, kPage));
}

bool SavedFileBytes::PageMatches(std::FILE* f, std::size_t p, std::uint64_t extent,
                                 std::vector<std::uint8_t>* buffer) const {
    const std::size_t length = PageLength(p, extent);
    buffer->resize(length);
    return fseeko(f, off_t(std::uint64_t(p) * kPage), SEEK_SET) == 0 &&
           std::fread(buffer->data(), 1, length, f) == length &&
           std::memcmp(buffer->data(), Page(p), length) == 0;
}

bool SavedFileBytes::Restore(const std::string& path, std::uint64_t extent,
                             std::string* reason) const {
    extent = std::min(extent, size_);
    if (extent == 0) return true;
    const std::size_t pages = static_cast<std::size_t>((extent + kPage - 1) / kPage);
    std::vector<std::uint8_t> buffer;
    errno = 0;
    FilePtr f = platform::OpenDiskFileForUpdate(path);
    if (!f) {
        // A file that refuses writing is still restored when nothing of it differs.
        const int error = errno;
        FilePtr look = platform::OpenDiskFileForReading(path);
        bool same = look != nullptr;
        for (std::size_t p = 0; same && p < pages; ++p)
            same = PageMatches(look.get(), p, extent, &buffer);
        if (same) return true;
        *reason = SystemReason(path, error);
        return false;
    }
    for (std::size_t p = 0; p < pages; ++p) {
        if (PageMatches(f.get(), p, extent, &buffer)) continue;
        const std::size_t length = PageLength(p, extent);
        errno = 0;
        if (fseeko(f.get(), off_t(std::uint64_t(p) * kPage), SEEK_SET) != 0 ||
            std::fwrite(Page(p), 1, length, f.get()) != length || std::fflush(f.get()) != 0) {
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
