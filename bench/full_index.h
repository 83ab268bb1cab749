// The largest index a recorder disk's format allows, written for the benchmarks: 65535
// recording files (file numbers are 16-bit, 0xFFFF meaning none), every descriptor used and
// every file's 256 entries filled, so one index copy is 512 + 65535 x 8208 bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/disk/recorder_index.h"

namespace benchindex {

constexpr std::uint32_t kFiles = 65535;
constexpr std::uint32_t kEntrySeconds = 60;
constexpr std::uint32_t kStart = 1600000000;
constexpr std::uint32_t kAlarmEvery = 4096;  // one alarm recording in so many entries

inline std::uint32_t EntryStart(std::uint32_t n, std::uint32_t j) {
    return kStart + (n * 256u + j) * kEntrySeconds;
}

// Writes one full index copy, file by file, without holding it in memory.
inline void WriteFullIndex(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    partition_index_header h{};
    h.word0 = h.word2 = 1;
    h.nr_files = kFiles;
    h.nr_used = kFiles;
    h.format = 1;
    for (auto& c : h.current) c.file_no = 0xFFFF;
    h.checksum = index_header_checksum(h);
    std::fwrite(&h, sizeof(h), 1, f);
    for (std::uint32_t n = 0; n < kFiles; ++n) {
        file_use_info d{n,
                        static_cast<BYTE>(n % 8 + 1),
                        0xFF,
                        255,
                        EntryStart(n, 0),
                        EntryStart(n, 255) + kEntrySeconds};
        std::fwrite(&d, sizeof(d), 1, f);
    }
    std::vector<index_entry> block(256);
    for (std::uint32_t n = 0; n < kFiles; ++n) {
        for (std::uint32_t j = 0; j < 256; ++j) {
            index_entry& e = block[j];
            e = index_entry{};
            std::uint32_t serial = n * 256 + j;
            e.flags = serial % kAlarmEvery == 0 ? 0x04 : 0x01;
            e.valid = 1;
            e.channel = static_cast<BYTE>((n % 8 + 1) << 4);
            std::memcpy(e.bus_number, "B12", 3);
            e.start = EntryStart(n, j);
            e.end = e.start + kEntrySeconds;
            e.start_offset = j * 1048576u;
            e.end_offset = e.start_offset + 1048576u;
        }
        std::fwrite(block.data(), sizeof(index_entry), block.size(), f);
    }
    if (std::fclose(f) != 0) std::abort();
}

}  // namespace benchindex
