/*
 * Reads an event file into an array of the records that pass a time test, and cuts single names
 * out of its name block. Both record readers hand their test to one shared routine, which verifies
 * the header, bounds the count by the file's size, copies the names and then filters the records.
 * Each reader owns one static result whose records its next call frees, so a caller must finish
 * with them first, and the same reader must not run in two threads at once.
 */
#include "media/disk/recorder_events.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/disk_files.h"

namespace {

// Reads the file's records that `keep` accepts into `result` (cleared and freed first).
template <typename Keep>
EventReadResult* ReadEvents(EventReadResult* result, const char* path, BYTE* names,
                            std::size_t namesSize, Keep keep) {
    // Done before the path is tried, so after a failure the result holds no records instead of
    // those of the call before.
    free_event_result(result);
    result->header_word = 0;
    result->count = 0;
    FilePtr f(path ? platform::OpenDiskFileForReading(path) : nullptr);
    if (!f) {
        std::perror("fopen");
        return nullptr;
    }
    BYTE header[kEventHeaderSize];
    if (std::fread(header, 1, sizeof(header), f.get()) != sizeof(header) ||
        verify_event_header(header) != 1) {
        std::printf("invalid verify\n");
        return nullptr;
    }
    EventFileHeader h;
    std::memcpy(&h, header, sizeof(h));
    // Widened before it is multiplied: 500,000,000 records of 10 bytes make 5,000,000,000, which
    // does not fit 32 bits.
    const std::uint64_t n = h.count;
    // The records must be in the file: its size bounds the array.
    struct stat st {};
    const std::uint64_t fileSize =
        fstat(fileno(f.get()), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // The records begin at 32 + 512 = 544, so a file of 1,544 bytes has room for 100. The
    // comparison keeps the unsigned subtraction from wrapping in a shorter file.
    const std::uint64_t room = fileSize > kEventHeaderSize + kEventNamesSize
                                   ? fileSize - kEventHeaderSize - kEventNamesSize
                                   : 0;
    if (n * sizeof(EventRecord) > room) {
        std::printf("fail to read event file\n");
        return nullptr;
    }
    // One byte is asked for when there are no records, since malloc(0) may return null and would
    // look like a lack of memory.
    auto* records = static_cast<EventRecord*>(std::malloc(n == 0 ? 1 : n * sizeof(EventRecord)));
    if (!records) {
        std::printf("malloc for event file\n");
        return nullptr;
    }
    BYTE block[kEventNamesSize] = {};
    size_t gotNames = std::fread(block, 1, sizeof(block), f.get());
    // A count of 0 passes the size test even when the name block is cut short; then only the bytes
    // that came are copied.
    if (names) std::memcpy(names, block, std::min(namesSize, gotNames));
    std::uint64_t kept = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        // Each record is read into the next free slot. One that is not kept leaves `kept` as it is
        // and is overwritten by the next, so the array needs no second pass.
        if (std::fread(&records[kept], 1, sizeof(EventRecord), f.get()) != sizeof(EventRecord)) {
            std::printf("fail to read event file\n");
            std::free(records);
            return nullptr;
        }
        if (keep(records[kept].time)) ++kept;
    }
    result->header_word = h.header_word;
    result->count = static_cast<DWORD>(kept);
    result->records = records;
    return result;
}

}  // namespace

int verify_event_header(const BYTE* header) {
    if (!header) return -1;
    DWORD sum = 0;
    // 28 bytes add up to at most 28 * 255 = 7140, so the sum cannot overflow.
    for (size_t i = 0; i < offsetof(EventFileHeader, checksum); ++i) sum += header[i];
    DWORD stored;
    std::memcpy(&stored, header + offsetof(EventFileHeader, checksum), sizeof(stored));
    return sum == stored ? 1 : 0;
}

void read_event_names(const char* path, BYTE* names, std::size_t size) {
    FilePtr f(path ? platform::OpenDiskFileForReading(path) : nullptr);
    if (!f) {
        std::perror("fopen");
        return;
    }
    BYTE header[kEventHeaderSize];
    // The header is read to bring the stream to the name block behind it.
    if (std::fread(header, 1, sizeof(header), f.get()) != sizeof(header) || !names) return;
    BYTE block[kEventNamesSize];
    size_t got = std::fread(block, 1, sizeof(block), f.get());
    std::memcpy(names, block, std::min(size, got));
}

EventReadResult* read_events_in_range(const char* path, BYTE* names, std::size_t size, DWORD from,
                                      DWORD to) {
    static EventReadResult result;
    return ReadEvents(&result, path, names, size,
                      [from, to](DWORD t) { return from <= t && t <= to; });
}

EventReadResult* read_events_since(const char* path, DWORD from) {
    static EventReadResult result;
    return ReadEvents(&result, path, nullptr, 0, [from](DWORD t) { return t >= from; });
}

// Clearing the pointer makes a second call do nothing. The result itself is not freed, because the
// readers return static objects.
void free_event_result(EventReadResult* result) {
    if (result && result->records) {
        std::printf("call free\n");
        std::free(result->records);
        result->records = nullptr;
    }
}

std::string event_type_name(const BYTE* names, std::size_t size, int k) {
    if (!names || k < 0 || k >= kEventTypeCount) return {};
    const std::size_t first = static_cast<std::size_t>(k) * kEventNameSize;
    if (first >= size) return {};
    const char* text = reinterpret_cast<const char*>(names + first);
    // The end of the caller's buffer also bounds the name: with a size of 100, name 3 starts at 96
    // and has at most 4 bytes.
    return std::string(text, strnlen(text, std::min(kEventNameSize, size - first)));
}
