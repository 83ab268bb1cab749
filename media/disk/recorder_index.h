// The two index copies of a recorder disk: verification, repair of copy A from copy B,
// search by channel, time, event type and lock state, and the lock bit of one recording.
// A disk is named by its root folder; its files are found whatever the case of their names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/disk/index_repair.h"
#include "platform/disk_files.h"
#include "platform/win_types.h"

#pragma pack(push, 1)

// Current recording file of one channel (records 1..16 of the header).
struct current_file_info {
    WORD file_no;     // 0xFFFF = none
    WORD last_entry;  // index of the last used entry
    DWORD start;
    DWORD end;
};

struct partition_index_header {
    DWORD word0;  // written 1 by the formatter
    DWORD word1;
    DWORD word2;  // written 1 by the formatter
    DWORD word3;
    DWORD nr_files;    // N: recording files zeb00000.qbv .. zeb(N-1)
    DWORD nr_count;    // must not exceed N
    DWORD nr_used;     // U used descriptors
    DWORD ring_start;  // R: used descriptors are slots (R + i) mod N
    current_file_info current[33];
    BYTE format;  // 1: entries carry their channel and the lock bit counts
    BYTE unused[79];
    DWORD checksum;  // byte sum of bytes 0..507
};

struct file_use_info {
    DWORD file_no;
    BYTE channel;  // 1-based, used when the format byte is not 1
    BYTE unused;
    WORD last_entry;
    DWORD start;
    DWORD end;
};

struct index_entry {
    BYTE flags;  // bits 0-3 event types, bit 7 locked
    BYTE valid;
    BYTE byte2;
    BYTE channel;  // high nibble: 1-based channel
    BYTE unused;
    char bus_number[11];  // NUL-terminated only when shorter than 11 bytes
    DWORD start;
    DWORD end;
    DWORD start_offset;
    DWORD end_offset;
};

// The callers' search record; the index code reads and writes only the first six fields.
struct index_query {
    WORD channel_mask;  // bit c - 1 = channel c (1..16)
    BYTE event_mask;    // bit 0 scheduled, 1 motion, 2 alarm, 3 manual, 4 any type
    DWORD start;
    DWORD end;
    BYTE lock_filter;  // 0 locked only, 1 unlocked only, other all
    DWORD format;      // format byte of the last index searched
    BYTE caller[25];   // the callers' own fields
};

struct index_result {
    BYTE channel;  // 1-based
    BYTE flags;
    DWORD start;
    DWORD end;
    BYTE valid;
    BYTE byte2;
    DWORD size;
    DWORD start_offset;
    BYTE tag;
    BYTE disk;     // position of the disk in the caller's list
    WORD file_no;  // low 16 bits of the recording file number
    char bus_number[11];
    BYTE spare[4];
};

#pragma pack(pop)

static_assert(sizeof(current_file_info) == 12, "current-file record is 12 bytes");
static_assert(sizeof(partition_index_header) == 512, "index header is 512 bytes");
static_assert(sizeof(file_use_info) == 16, "descriptor is 16 bytes");
static_assert(sizeof(index_entry) == 32, "index entry is 32 bytes");
static_assert(sizeof(index_query) == 41, "query record is 41 bytes");
static_assert(sizeof(index_result) == 39, "result record is 39 bytes");

constexpr std::uint64_t kIndexHeaderSize = 512;
constexpr std::uint64_t kIndexDescriptorSize = 16;
constexpr std::uint64_t kIndexEntriesPerFile = 256;
constexpr std::uint64_t kIndexEntryBlockSize = kIndexEntriesPerFile * sizeof(index_entry);
constexpr std::uint64_t kIndexBytesPerFile = kIndexDescriptorSize + kIndexEntryBlockSize;

// index_toggle_lock: the entry was found but its new flags could not be written.
constexpr int kIndexWriteFailed = -2;

struct index_handle {
    partition_index_header header{};  // copy of copy A's header
    FilePtr copy_a;                   // all reads, and the lock writes when opened for them
    FilePtr copy_b;                   // only opened, for reading
    bool open = false;
    // Set by index_open when copy A was damaged and could not be repaired from copy B.
    std::optional<IndexRepairFailure> repair_failure;
};

// How index_open opens copy A: for reading (a search, which works on a write-protected
// disk too) or for changing lock flags in place (only a regular file, never a link).
enum class IndexAccess { Read, Update };

// Length of a sound index file for N recording files: 512 + N x 8208.
constexpr std::uint64_t index_file_length(std::uint64_t nr_files) {
    return kIndexHeaderSize + nr_files * kIndexBytesPerFile;
}

// Byte sum of the header's first 508 bytes.
DWORD index_header_checksum(const partition_index_header& header);

// The index copy names from the root's file.bin: true with both names when the file
// holds two acceptable plain names, false (names untouched) otherwise.
bool index_read_names(const std::string& root, std::string* name_a, std::string* name_b);

// Both ways repair a damaged copy A from a sound copy B first, writing only a regular file;
// a repair that fails leaves copy A as it was (RepairIndexCopy) and says why in the handle.
int index_open(index_handle* handle, const std::string& root,
               IndexAccess access = IndexAccess::Read);
int index_close(index_handle* handle);
int index_read_header(index_handle* handle);
int index_verify_file(std::FILE* stream);
// RepairIndexCopy: the target becomes the source's bytes, or stays as it was; a link or
// another kind of file in its place is refused.
int index_copy_file(const std::string& source, const std::string& target);
std::uint64_t index_entry_offset(const index_handle* handle, std::uint64_t file_no,
                                 std::uint64_t entry);
int index_match_event(BYTE flags, BYTE event_mask);
int index_search(index_handle* handle, index_query* query, index_result* results, int limit,
                 BYTE tag, BYTE disk);
// A disk whose damaged copy A could not be repaired is searched through copy B; why the
// repair failed is appended to *repair_failures when given.
int index_search_all(const std::string* roots, int count, index_query* query, index_result* results,
                     int limit, std::vector<IndexRepairFailure>* repair_failures = nullptr);
int index_sort_results(index_result* results, int count);
int index_toggle_lock(index_handle* handle, const index_query* query, index_result result,
                      int limit, BYTE tag, BYTE disk);
// 1 when the entry's lock state was flipped; 0 otherwise, errno then holding the system's
// error when the index could not be written, else 0. A disk whose damaged copy A could not be
// repaired is not written (its lock flags live in copy A); why is appended to
// *repair_failures when given.
int index_toggle_lock_all(const std::string* roots, int count, const index_query* query,
                          index_result result, int limit,
                          std::vector<IndexRepairFailure>* repair_failures = nullptr);

// The bus number of a result as text: its bytes up to the first NUL, at most 11.
std::string index_bus_number(const index_result& result);
