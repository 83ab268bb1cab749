// The recorder's event files (event00.bin, event01.bin): a verified 32-byte header, the
// sixteen event type names and 10-byte records of event edges.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win_types.h"

constexpr std::size_t kEventHeaderSize = 32;
constexpr int kEventTypeCount = 16;
constexpr std::size_t kEventNameSize = 32;
constexpr std::size_t kEventNamesSize = kEventTypeCount * kEventNameSize;  // 512

#pragma pack(push, 1)

struct EventFileHeader {
    BYTE unused0[8];
    DWORD header_word;
    DWORD count;
    BYTE unused1[12];
    DWORD checksum;  // byte sum of bytes 0..27
};

struct EventRecord {
    DWORD time;
    DWORD bits;  // type k: bit 2k + 2 begin, bit 2k + 3 end
    WORD unused;
};

#pragma pack(pop)

static_assert(sizeof(EventFileHeader) == kEventHeaderSize, "event header is 32 bytes");
static_assert(sizeof(EventRecord) == 10, "event record is 10 bytes");

struct EventReadResult {
    DWORD header_word = 0;
    DWORD count = 0;
    EventRecord* records = nullptr;  // malloc'ed; released by free_event_result
};

// 1 when the check sum of bytes 0-27 equals the u32 at 28, 0 when not, -1 for null.
int verify_event_header(const BYTE* header);
// Fills up to `size` bytes of `names` with the name block; a missing or short file leaves
// the rest as the caller prepared it.
void read_event_names(const char* path, BYTE* names, std::size_t size);
// Records with from <= time <= to, in file order; fills `names` (up to `size` bytes) with the
// name block. Null on any failure. The result is the reader's own until the next call.
EventReadResult* read_events_in_range(const char* path, BYTE* names, std::size_t size, DWORD from,
                                      DWORD to);
// Records with time >= from, in file order; null on any failure.
EventReadResult* read_events_since(const char* path, DWORD from);
void free_event_result(EventReadResult* result);

// Name k of a name block, up to its first NUL or all 32 bytes.
std::string event_type_name(const BYTE* names, std::size_t size, int k);
