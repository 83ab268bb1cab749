#include "browse/backup/backup_writer.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/export/avi_export.h"
#include "platform/disk_files.h"

namespace {

// A file-size limit must end a write with an error, not end the program.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside the target that no other job of this process uses.
std::string TemporaryPath(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    std::string folder = FolderOf(target);
    std::string name = target.substr(target.find_last_of('/') + 1);
    return platform::JoinDiskPath(folder, "." + name + "." + std::to_string(getpid()) + "." +
                                              std::to_string(counter++) + ".part");
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BackupResult CopyRange(const RecordingEntry& entry, const std::string& temp,
                       const BackupHooks& hooks) {
    FilePtr source(std::fopen(entry.path.c_str(), "rb"));
    if (!source) return BackupResult::SourceFailed;
    struct stat st {};
    if (fstat(fileno(source.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return BackupResult::SourceFailed;
    const std::uint64_t offset = entry.result.start_offset;
    const std::uint64_t size = entry.result.size;
    if (size == 0 || offset + size > static_cast<std::uint64_t>(st.st_size))
        return BackupResult::RangeFailed;
    if (IsDiskSpaceShort(FolderOf(temp), size)) return BackupResult::NoRoom;
    if (fseeko(source.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return BackupResult::ReadFailed;

    FilePtr out(std::fopen(temp.c_str(), "wbx"));  // never an existing file or link
    if (!out) return BackupResult::TargetFailed;
    std::vector<unsigned char> chunk(kBackupChunkBytes);
    std::uint64_t copied = 0;
    while (copied < size) {
        if (hooks.cancelled && hooks.cancelled()) return BackupResult::Cancelled;
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - copied));
        if (std::fread(chunk.data(), 1, want, source.get()) != want)
            return BackupResult::ReadFailed;
        if (size > 68 && copied <= kContainerChannelByte && kContainerChannelByte < copied + want)
            chunk[kContainerChannelByte - copied] = static_cast<unsigned char>(entry.channel);
        if (std::fwrite(chunk.data(), 1, want, out.get()) != want) return BackupResult::WriteFailed;
        copied += want;
        if (hooks.bytesCopied) hooks.bytesCopied(copied);
    }
    std::FILE* f = out.release();
    bool flushed = std::fflush(f) == 0;
    if (std::fclose(f) != 0 || !flushed) return BackupResult::WriteFailed;
    return BackupResult::Done;
}

BackupResult FromAvi(AviExportResult result) {
    switch (result) {
        case AviExportResult::Done:
            return BackupResult::Done;
        case AviExportResult::SameFile:
            return BackupResult::SameFile;
        case AviExportResult::SourceFailed:
            return BackupResult::SourceFailed;
        case AviExportResult::NoRoom:
            return BackupResult::NoRoom;
        case AviExportResult::TargetFailed:
            return BackupResult::TargetFailed;
        case AviExportResult::ReadFailed:
            return BackupResult::ReadFailed;
        case AviExportResult::WriteFailed:
            return BackupResult::WriteFailed;
        case AviExportResult::Cancelled:
            return BackupResult::Cancelled;
    }
    return BackupResult::WriteFailed;
}

BackupResult WriteAvi(const RecordingEntry& entry, const std::string& temp,
                      const BackupHooks& hooks) {
    FilePtr source(std::fopen(entry.path.c_str(), "rb"));
    if (!source) return BackupResult::SourceFailed;
    struct stat st {};
    if (fstat(fileno(source.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return BackupResult::SourceFailed;
    const std::uint64_t offset = entry.result.start_offset;
    if (entry.result.size == 0 ||
        offset + entry.result.size > static_cast<std::uint64_t>(st.st_size))
        return BackupResult::RangeFailed;
    source.reset();

    AviExportOptions options;
    options.base = static_cast<std::int64_t>(offset);
    options.recordingBytes = entry.result.size;
    std::string folder = FolderOf(temp);
    options.hasRoom = [&folder](std::uint64_t bytes) { return !IsDiskSpaceShort(folder, bytes); };
    options.cancelled = hooks.cancelled;
    if (hooks.framesWritten)
        options.progress = [&hooks](const AviExportProgress& p) {
            hooks.framesWritten(p.videoFrames + p.audioFrames);
        };
    return FromAvi(
        ExportRecordingToAvi(Utf8ToWide(entry.path.c_str()), Utf8ToWide(temp.c_str()), options));
}

}  // namespace

bool IsDiskSpaceShort(const std::string& folder, std::uint64_t bytes) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0) return false;
    std::uint64_t freeMiB =
        (static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize)) >> 20;
    std::uint64_t needMiB = (bytes >> 20) + 1;
    return needMiB > freeMiB;
}

BackupResult BackupRecording(const RecordingEntry& entry, const std::string& target,
                             BackupFormat format, const BackupHooks& hooks) {
    IgnoreFileSizeSignal();
    if (format == BackupFormat::None) return BackupResult::TargetFailed;
    if (SameFile(entry.path, target)) return BackupResult::SameFile;
    if (IsFolder(target)) return BackupResult::TargetFailed;
    const std::string temp = TemporaryPath(target);
    BackupResult result = format == BackupFormat::Recording ? CopyRange(entry, temp, hooks)
                                                            : WriteAvi(entry, temp, hooks);
    if (result == BackupResult::Done && std::rename(temp.c_str(), target.c_str()) != 0)
        result = BackupResult::TargetFailed;
    if (result != BackupResult::Done) std::remove(temp.c_str());
    return result;
}

std::uint32_t CountRecordingFrames(const RecordingEntry& entry) {
    std::wstring path = Utf8ToWide(entry.path.c_str());
    MediaFileHandle* h = ZR_FileOpen(path.c_str(), entry.result.start_offset, 0);
    if (!h) return 0;
    std::uint32_t frames = ZR_FileGetVideoFrameCount(h) + ZR_FileGetAudioFrameCount(h);
    ZR_FileClose(h);
    return frames;
}
