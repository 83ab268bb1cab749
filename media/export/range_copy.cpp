/*
 * Copies one recording's bytes out of its recorder file into a new file, after checking that the
 * index entry still matches what is stored there. OpenRecordingRange does the checking and returns
 * a stream standing at the recording's first byte; CopyRange reads on from that position without
 * seeking. Nothing here removes the partial output of a cancelled or failed copy, so that falls to
 * the caller.
 */
#include "media/export/range_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "media/disk/recording_check.h"
#include "media/export/output_files.h"
#include "platform/disk_files.h"

// *fault is set before each step to the result that step's failure would mean, so an early return
// needs only null; Done is set last.
FilePtr OpenRecordingRange(const RecordingEntry& entry, RangeCopyResult* fault, int* systemError) {
    int ignored = 0;
    int& error = systemError ? *systemError : ignored;
    error = 0;
    // Never waits on a fifo or device in the recording's place.
    FilePtr source = platform::OpenDiskFileForReading(entry.path);
    struct stat st {};
    *fault = RangeCopyResult::SourceFailed;
    if (!source || fstat(fileno(source.get()), &st) != 0) {
        error = errno;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) return nullptr;
    const std::uint64_t offset = entry.result.start_offset;
    const std::uint64_t size = entry.result.size;
    *fault = RangeCopyResult::RangeFailed;
    // The range may end exactly at the file's end: offset 100 and size 50 pass in a file of 150
    // bytes and fail in one of 149.
    if (size == 0 || offset + size > static_cast<std::uint64_t>(st.st_size)) return nullptr;
    *fault = RangeCopyResult::ReadFailed;
    if (fseeko(source.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        error = errno;
        return nullptr;
    }
    std::uint8_t header[kRecordingHeaderBytes];
    const std::size_t got = std::fread(header, 1, sizeof header, source.get());
    const RecordingAtPath found = CompareRecordingHeader(header, got, entry);
    if (found != RecordingAtPath::Same) {
        *fault = found == RecordingAtPath::Other ? RangeCopyResult::OtherRecording
                                                 : RangeCopyResult::SourceFailed;
        if (std::ferror(source.get())) error = errno;
        return nullptr;
    }
    // Reading the header moved the position; without this seek the copy would start after the
    // header.
    if (fseeko(source.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        error = errno;
        return nullptr;
    }
    *fault = RangeCopyResult::Done;
    return source;
}

RangeCopyResult CopyRange(const RecordingEntry& entry, const std::string& temp,
                          const RangeCopyHooks& hooks) {
    int ignored = 0;
    int& error = hooks.systemError ? *hooks.systemError : ignored;
    RangeCopyResult fault = RangeCopyResult::Done;
    FilePtr source = OpenRecordingRange(entry, &fault, &error);
    if (!source) return fault;
    const std::uint64_t size = entry.result.size;
    // Tested before the output is created, so NoRoom leaves no file behind.
    if (IsDiskSpaceShort(FolderOf(temp), size)) return RangeCopyResult::NoRoom;
    // Each failure below takes errno at once, before anything else can change it.
    auto failed = [&error](RangeCopyResult result, int systemError) {
        error = systemError;
        return result;
    };

    FilePtr out = platform::CreateDiskFile(temp);  // a regular file, never a link
    if (!out) return failed(RangeCopyResult::TargetFailed, errno);
    // No larger than the recording: a back-up of thousands of short recordings clears no
    // megabyte for each.
    std::vector<unsigned char> chunk(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBackupChunkBytes, size)));
    std::uint64_t copied = 0;
    while (copied < size) {
        if (hooks.cancelled && hooks.cancelled()) return RangeCopyResult::Cancelled;
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - copied));
        if (std::fread(chunk.data(), 1, want, source.get()) != want) {
            // A file cut under the reader simply ends: no error of the system's.
            return failed(RangeCopyResult::ReadFailed, std::ferror(source.get()) ? errno : 0);
        }
        // Only the copy in memory is changed. With size above 68 the first chunk always holds byte
        // 66; shorter recordings are copied unchanged.
        if (size > 68 && copied <= kContainerChannelByte && kContainerChannelByte < copied + want)
            chunk[kContainerChannelByte - copied] = static_cast<unsigned char>(entry.channel);
        if (std::fwrite(chunk.data(), 1, want, out.get()) != want)
            return failed(RangeCopyResult::WriteFailed, errno);
        copied += want;
        // Reports the running total, not the chunk's size.
        if (hooks.bytesCopied) hooks.bytesCopied(copied);
    }
    // Released so that the flush and close can be checked here: buffered bytes may fail to be
    // written only now. The stream must not be closed again after fclose, even a failed one.
    std::FILE* f = out.release();
    if (std::fflush(f) != 0) {
        const int flushError = errno;
        std::fclose(f);
        return failed(RangeCopyResult::WriteFailed, flushError);
    }
    if (std::fclose(f) != 0) return failed(RangeCopyResult::WriteFailed, errno);
    return RangeCopyResult::Done;
}
