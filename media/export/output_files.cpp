#include "media/export/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "media/core/str_convert.h"
#include "platform/disk_files.h"

namespace {

namespace fs = std::filesystem;

bool IsReserved(unsigned char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

}  // namespace

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// ".<name>.<hash>-<tag>.part": the target's name (shortened to fit the folder's name limit),
// a hash of its whole name, and a random tag that keeps two writers' temporaries apart.
constexpr std::size_t kTemporaryTagBytes = std::size("..00000000-00000000.part") - 1;
constexpr std::uint64_t kWriteBackStep = 8u << 20;

std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::size_t NameLimit(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit <= 0 || limit > 255 ? 255 : static_cast<std::size_t>(limit);
}

// The name cut to at most `room` bytes, never inside a UTF-8 character.
std::string ShortenedName(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string NameHash(const std::string& name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return Hex8(hash);
}

std::uint32_t RandomTag() {
    std::uint32_t tag = 0;
    if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) == sizeof tag) return tag;
    static std::atomic<std::uint32_t> counter{0};
    return static_cast<std::uint32_t>(getpid()) * 2654435761u ^ counter++ ^
           static_cast<std::uint32_t>(std::time(nullptr));
}

// The part of a temporary's name before its tag (".<shortened name>.<hash>-") for a target
// name in a folder of the limit.
std::string TemporaryStem(const std::string& name, std::size_t limit) {
    const std::size_t room = limit > kTemporaryTagBytes + 1 ? limit - kTemporaryTagBytes : 1;
    return "." + ShortenedName(name, room) + "." + NameHash(name) + "-";
}

bool IsHexTag(const std::string& text, std::size_t at) {
    if (text.size() < at + 8) return false;
    for (std::size_t i = at; i < at + 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// ".<...>.<8 hex>-<8 hex>.part"; also the earlier ".<name>.<number>.<number>.part", which
// stale temporaries of the last version may still have.
bool IsTemporaryName(const std::string& name) {
    if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - 5, 5, ".part") != 0)
        return false;
    if (name.size() >= kTemporaryTagBytes) {
        const std::size_t tag = name.size() - kTemporaryTagBytes + 2;  // the hash's first digit
        if (name[tag - 1] == '.' && name[tag + 8] == '-' && IsHexTag(name, tag) &&
            IsHexTag(name, tag + 9))
            return true;
    }
    const std::string stem = name.substr(1, name.size() - 6);
    const std::size_t counterDot = stem.find_last_of('.');
    if (counterDot == std::string::npos || counterDot == 0) return false;
    const std::size_t pidDot = stem.find_last_of('.', counterDot - 1);
    if (pidDot == std::string::npos || pidDot == 0) return false;
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 10 &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(stem.substr(pidDot + 1, counterDot - pidDot - 1)) &&
           digits(stem.substr(counterDot + 1));
}

// Opens a temporary and takes its lock: the descriptor, locked, when no writer holds it; -1
// when one does, or when it is no regular file or cannot be opened (then it is not judged).
int LockIfFree(const std::string& path) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path.c_str(), O_RDONLY | flags);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool IsHeld(const std::string& path) {
    const int fd = LockIfFree(path);
    if (fd < 0) return true;
    close(fd);
    return false;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(fs::path(folder), ec)) {
        const std::string path = item.path().string();
        if (!IsTemporaryName(item.path().filename().string())) continue;
        const int fd = LockIfFree(path);
        if (fd < 0) continue;
        // Only the file whose lock was taken goes.
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            unlink(path.c_str());
        close(fd);
    }
}

bool IsTargetBeingWritten(const std::string& target, const std::string& own) {
    const std::string folder = FolderOf(target);
    const std::string stem = TemporaryStem(NameOf(target), NameLimit(folder));
    const std::string ownName = NameOf(own);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(fs::path(folder), ec)) {
        const std::string file = item.path().filename().string();
        if (file != ownName && file.size() == stem.size() + 13 && file.rfind(stem, 0) == 0 &&
            IsTemporaryName(file) && IsHeld(item.path().string()))
            return true;
    }
    return false;
}

OutputTargetKind TargetKindOf(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        // A dangling link is still a name that would be replaced.
        return lstat(target.c_str(), &st) == 0 ? OutputTargetKind::File : OutputTargetKind::Missing;
    }
    if (S_ISDIR(st.st_mode)) return OutputTargetKind::Folder;
    return S_ISREG(st.st_mode) ? OutputTargetKind::File : OutputTargetKind::Other;
}

OutputFile::OutputFile(const std::string& target) : target_(target) {}

OutputFile::~OutputFile() {
    // Removed while still locked, so that no cleaner takes it for another's.
    if (!placed_ && !temp_.empty()) unlink(temp_.c_str());
    Release();
}

void OutputFile::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool OutputFile::Create(int* systemError, bool removeStale) {
    int ignored = 0;
    int& error = systemError ? *systemError : ignored;
    error = 0;
    if (fd_ >= 0) return true;
    switch (TargetKindOf(target_)) {
        case OutputTargetKind::Folder:
            error = EISDIR;
            return false;
        case OutputTargetKind::Other:
            error = kTargetNotFileError;
            return false;
        case OutputTargetKind::Missing:
        case OutputTargetKind::File:
            break;
    }
    const std::string folder = FolderOf(target_);
    if (removeStale) RemoveStaleTemporaries(folder);
    const std::string stem = TemporaryStem(NameOf(target_), NameLimit(folder));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = platform::JoinDiskPath(folder, stem + Hex8(RandomTag()) + ".part");
        const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = errno;
            return false;
        }
        // A cleaner of another writer may have taken the new file's lock between its making
        // and this one, and removed it: then it is left to that cleaner and a new one made.
        // A file system without locks takes the temporary unlocked.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat st {};
        if (locked && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            fd_ = fd;
            temp_ = temp;
            sentBytes_ = 0;
            return true;
        }
        close(fd);
    }
    error = EEXIST;
    return false;
}

void OutputFile::WriteBack() {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < sentBytes_ + kWriteBackStep) return;
    // The new bytes start on their way; those sent the step before are waited for. A file
    // system that cannot do it is synced whole by PutInPlace.
    sync_file_range(fd_, static_cast<off_t>(sentBytes_), static_cast<off_t>(size - sentBytes_),
                    SYNC_FILE_RANGE_WRITE);
    if (sentBytes_ > 0)
        sync_file_range(
            fd_, 0, static_cast<off_t>(sentBytes_),
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    sentBytes_ = size;
}

bool OutputFile::PutInPlace(int* systemError) {
    int ignored = 0;
    int& error = systemError ? *systemError : ignored;
    if (fd_ < 0) {
        error = EBADF;
        return false;
    }
    // The replaced file's mode: a file system that keeps none (FAT) refuses the change.
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)fchmod(fd_, old.st_mode & 07777);
    if (fsync(fd_) != 0) {
        error = errno;
        return false;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = errno;
        return false;
    }
    placed_ = true;
    Release();
    // The new name is on the disk only once its folder is. A file system that cannot sync
    // a folder (EINVAL) keeps its names by its own means.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return true;
    const bool synced = fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP;
    if (!synced) error = errno;
    close(folder);
    return synced;
}

bool WriteOutputFile(const std::string& target, const void* bytes, std::size_t size,
                     int* systemError, bool removeStale) {
    int ignored = 0;
    int& error = systemError ? *systemError : ignored;
    OutputFile output(target);
    if (!output.Create(&error, removeStale)) return false;
    const int fd = open(output.TemporaryName().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const auto* at = static_cast<const char*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            close(fd);
            return false;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        error = errno;
        return false;
    }
    return output.PutInPlace(&error);
}

bool IsDiskSpaceShort(const std::string& folder, std::uint64_t bytes) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0) return false;
    std::uint64_t freeMiB =
        (static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize)) >> 20;
    std::uint64_t needMiB = (bytes >> 20) + 1;
    return needMiB > freeMiB;
}

std::string CleanFileNameText(const std::string& text) {
    std::string clean = text;
    for (char& c : clean)
        if (IsReserved(static_cast<unsigned char>(c))) c = '_';
    if (!clean.empty() && clean[0] == '.') clean[0] = '_';
    return clean;
}

bool IsSameFilePath(const std::wstring& a, const std::wstring& b) {
    std::error_code ec;
    const fs::path pa(WideToUtf8(a.c_str())), pb(WideToUtf8(b.c_str()));
    if (fs::equivalent(pa, pb, ec)) return true;
    fs::path ca = fs::weakly_canonical(pa, ec);
    if (ec) return false;
    fs::path cb = fs::weakly_canonical(pb, ec);
    return !ec && ca == cb;
}

std::uint64_t StoredRecordingBytes(const std::wstring& source, std::int64_t base,
                                   std::uint64_t recordingBytes) {
    if (recordingBytes != 0) return recordingBytes;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(fs::path(WideToUtf8(source.c_str())), ec);
    if (ec || base < 0) return 0;
    const auto from = static_cast<std::uint64_t>(base);
    return size > from ? size - from : 0;
}

void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}
