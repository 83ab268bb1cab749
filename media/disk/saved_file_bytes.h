// The bytes of a file that a destructive job is about to overwrite, kept in memory so that a
// write failing later in the job can put them back. What is kept costs what it holds: a
// header object of 68 bytes costs 68 bytes, and sectors of zeros are kept as a mark only, so
// the mostly empty entry blocks of an index cost next to nothing.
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
    // sectors that now differ are written, so bytes that were never changed are not written
    // again (a file that refuses writing but holds its saved bytes counts as restored).
    // False, with the system's reason, when the file cannot be opened or written.
    bool Restore(const std::string& path, std::uint64_t extent, std::string* reason) const;

  private:
    // The smallest piece kept or written back. A write into a hole of a sparse file needs
    // room, so only sectors that differ are written back; an index's entry block used by a
    // few recordings keeps one sector, not a page.
    static constexpr std::size_t kSector = 512;
    // The file is read in runs of this many sectors; the sectors of a run that are not all
    // zeros are kept one after another in one block of exactly their size, which never moves
    // (a full index of the largest size keeps hundreds of megabytes).
    static constexpr std::size_t kSectorsPerRun = 2048;

    // Sector s's saved bytes (zeros for a zero sector), its length within `extent`, and
    // whether the file holds them now.
    const std::uint8_t* Sector(std::size_t s) const;
    std::size_t SectorLength(std::size_t s, std::uint64_t extent) const;
    bool SectorMatches(std::FILE* f, std::size_t s, std::uint64_t extent,
                       std::vector<std::uint8_t>* buffer) const;
    void Clear();

    std::vector<std::vector<std::uint8_t>> runs_;  // per run: its kept sectors
    std::vector<std::uint16_t> at_;  // per sector: 1 + its place among its run's kept, 0 zeros
    std::uint64_t size_ = 0;
};

// "<path>: <the system's text for errno>".
std::string SystemReason(const std::string& path, int error);
