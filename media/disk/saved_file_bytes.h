// The bytes of a file that a destructive job is about to overwrite, kept in memory so that a
// write failing later in the job can put them back. Pages of zeros are kept as a mark only,
// so the mostly empty entry blocks of an index cost next to nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SavedFileBytes {
  public:
    // Reads the first `length` bytes from the start of `f` (fewer when the file is shorter).
    // False, with the system's reason, when the read fails or the bytes do not fit in memory.
    bool Read(std::FILE* f, std::uint64_t length, std::string* reason);
    std::uint64_t Size() const { return size_; }

    // Puts back the first `extent` bytes (at most Size()) of the file at `path`: only the
    // pages that now differ are written, so bytes that were never changed are not written
    // again (a file that refuses writing but holds its saved bytes counts as restored).
    // False, with the system's reason, when the file cannot be opened or written.
    bool Restore(const std::string& path, std::uint64_t extent, std::string* reason) const;

  private:
    // A page: a write into a hole of a sparse file needs room, so only pages that differ are
    // written back.
    static constexpr std::size_t kPage = 4096;

    // Page p's saved bytes (zeros for a zero page), its length within `extent`, and whether
    // the file holds them now.
    const std::uint8_t* Page(std::size_t p) const;
    std::size_t PageLength(std::size_t p, std::uint64_t extent) const;
    bool PageMatches(std::FILE* f, std::size_t p, std::uint64_t extent,
                     std::vector<std::uint8_t>* buffer) const;

    // The pages that are not all zeros, one after another in blocks that never move (a full
    // index of the largest size keeps hundreds of megabytes).
    static constexpr std::size_t kPagesPerBlock = 256;
    std::vector<std::vector<std::uint8_t>> kept_;
    std::size_t keptPages_ = 0;
    std::vector<std::uint32_t> at_;  // per page: 1 + its number among the kept, 0 for zeros
    std::vector<std::uint8_t> zeros_ = std::vector<std::uint8_t>(kPage, 0);
    std::uint64_t size_ = 0;
};

// "<path>: <the system's text for errno>".
std::string SystemReason(const std::string& path, int error);
