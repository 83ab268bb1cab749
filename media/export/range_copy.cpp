#include "media/export/range_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/export/output_files.h"
#include "platform/disk_files.h"

RangeCopyResult CopyRange(const RecordingEntry& entry, const std::string& temp,
                          const RangeCopyHooks& hooks) {
    FilePtr source(std::fopen(entry.path.c_str(), "rb"));
    if (!source) return RangeCopyResult::SourceFailed;
    struct stat st {};
    if (fstat(fileno(source.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return RangeCopyResult::SourceFailed;
    const std::uint64_t offset = entry.result.start_offset;
    const std::uint64_t size = entry.result.size;
    if (size == 0 || offset + size > static_cast<std::uint64_t>(st.st_size))
        return RangeCopyResult::RangeFailed;
    if (IsDiskSpaceShort(FolderOf(temp), size)) return RangeCopyResult::NoRoom;
    if (fseeko(source.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return RangeCopyResult::ReadFailed;

    FilePtr out(std::fopen(temp.c_str(), "wbx"));  // never an existing file or link
    if (!out) return RangeCopyResult::TargetFailed;
    std::vector<unsigned char> chunk(kBackupChunkBytes);
    std::uint64_t copied = 0;
    while (copied < size) {
        if (hooks.cancelled && hooks.cancelled()) return RangeCopyResult::Cancelled;
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - copied));
        if (std::fread(chunk.data(), 1, want, source.get()) != want)
            return RangeCopyResult::ReadFailed;
        if (size > 68 && copied <= kContainerChannelByte && kContainerChannelByte < copied + want)
            chunk[kContainerChannelByte - copied] = static_cast<unsigned char>(entry.channel);
        if (std::fwrite(chunk.data(), 1, want, out.get()) != want)
            return RangeCopyResult::WriteFailed;
        copied += want;
        if (hooks.bytesCopied) hooks.bytesCopied(copied);
    }
    std::FILE* f = out.release();
    bool flushed = std::fflush(f) == 0;
    if (std::fclose(f) != 0 || !flushed) return RangeCopyResult::WriteFailed;
    return RangeCopyResult::Done;
}
