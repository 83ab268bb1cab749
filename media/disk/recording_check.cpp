/*
 * Decides whether a listed recording is still in its file by reading the header at the entry's
 * offset, checking its tag and comparing the stored start time. CheckRecordingAtPath does the file
 * access and leaves the verdict to CompareRecordingHeader, which also takes a header already in
 * memory.
 */
#include "media/disk/recording_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/disk_files.h"

namespace {

// The file-properties object's tag, as stored.
const std::uint8_t kFilePropertiesGuid[16] = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                              0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::size_t kStartTimeAt = 52;

// Puts the bytes together lowest first, whatever the host's byte order: 10 27 00 00 in hex gives
// 10000.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace

RecordingAtPath CompareRecordingHeader(const std::uint8_t* header, std::size_t size,
                                       const RecordingEntry& entry) {
    if (entry.result.start == 0) return RecordingAtPath::Same;
    // The size test comes first, so neither the tag comparison nor the four bytes read at 52 can
    // pass the header's end.
    if (!header || size < kRecordingHeaderBytes ||
        std::memcmp(header, kFilePropertiesGuid, sizeof kFilePropertiesGuid) != 0)
        return RecordingAtPath::NoRecording;
    return ReadU32(header + kStartTimeAt) == entry.result.start ? RecordingAtPath::Same
                                                                : RecordingAtPath::Other;
}

RecordingAtPath CheckRecordingAtPath(const RecordingEntry& entry) {
    if (entry.result.start == 0) return RecordingAtPath::Same;
    FilePtr file = platform::OpenDiskFileForReading(entry.path);
    struct stat st {};
    if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return RecordingAtPath::NoRecording;
    std::uint8_t header[kRecordingHeaderBytes];
    if (fseeko(file.get(), static_cast<off_t>(entry.result.start_offset), SEEK_SET) != 0)
        return RecordingAtPath::NoRecording;
    // A short read is passed on as its size and becomes NoRecording.
    const std::size_t got = std::fread(header, 1, sizeof header, file.get());
    return CompareRecordingHeader(header, got, entry);
}

std::string DiskOfRecording(const RecordingEntry& entry) {
    const std::size_t slash = entry.path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : entry.path.substr(0, slash);
}
