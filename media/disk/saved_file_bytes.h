// The bytes of a file that a destructive job is about to overwrite, kept in memory so that a
// write failing later in the job can put them back. Chunks of zeros are kept as a mark only,
// so the mostly empty entry blocks of an index cost next to nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SavedFileBytes {
  public:
    // Reads the first `length` bytes from the start of `f` (fewer when the file is shorter).
    // False, with the system's reason, when the read fails.
    bool Read(std::FILE* f, std::uint64_t length, std::string* reason);
    std::uint64_t Size() const { return size_; }

    // Puts back the first `extent` bytes (at most Size()) of the file at `path`: only the
    // chunks that now differ are written, so bytes that were never changed are not written
    // again (a file that refuses writing but holds its saved bytes counts as restored). False, with
    // the system's reason, when the file cannot be opened or written.
    bool Restore(const std::string& path, std::uint64_t extent, std::string* reason) const;

  private:
    // Chunk c's saved bytes (zeros made in *zeros for a zero chunk), its length within
    // `extent`, and whether the file holds them now.
    const std::uint8_t* Chunk(std::size_t c, std::size_t length,
                              std::vector<std::uint8_t>* zeros) const;
    std::size_t ChunkLength(std::size_t c, std::uint64_t extent) const;
    bool ChunkMatches(std::FILE* f, std::size_t c, std::uint64_t extent) const;

    // A page: a write into a hole of a sparse file needs room, so only pages that differ are
    // written back.
    static constexpr std::size_t kChunk = 4096;

    std::vector<std::vector<std::uint8_t>> chunks_;  // empty: that chunk was all zeros
    std::uint64_t size_ = 0;
};

// "<path>: <the system's text for errno>".
std::string SystemReason(const std::string& path, int error);
