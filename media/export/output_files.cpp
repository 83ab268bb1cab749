#include "media/export/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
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

std::string TemporaryPath(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    std::string folder = FolderOf(target);
    std::string name = target.substr(target.find_last_of('/') + 1);
    return platform::JoinDiskPath(folder, "." + name + "." + std::to_string(getpid()) + "." +
                                              std::to_string(counter++) + ".part");
}

namespace {

// The target's name and the writer's process of a hidden temporary's name
// ".<name>.<pid>.<counter>.part"; false for any other name.
bool ParseTemporaryName(const std::string& name, std::string* target, long* pid) {
    const std::string suffix = ".part";
    if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - 5, 5, suffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - 5);
    const std::size_t counterDot = stem.find_last_of('.');
    if (counterDot == std::string::npos || counterDot == 0) return false;
    const std::size_t pidDot = stem.find_last_of('.', counterDot - 1);
    if (pidDot == std::string::npos || pidDot == 0) return false;
    const std::string pidText = stem.substr(pidDot + 1, counterDot - pidDot - 1);
    const std::string counterText = stem.substr(counterDot + 1);
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 10 &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(pidText) || !digits(counterText)) return false;
    *pid = std::stol(pidText);
    *target = stem.substr(1, pidDot - 1);
    return *pid > 0;
}

bool IsRunning(long pid) {
    return pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(fs::path(folder), ec)) {
        std::string target;
        long pid = 0;
        if (!ParseTemporaryName(item.path().filename().string(), &target, &pid)) continue;
        if (IsRunning(pid)) continue;
        if (!fs::is_regular_file(fs::symlink_status(item.path(), ec))) continue;
        fs::remove(item.path(), ec);
    }
}

bool IsTargetBeingWritten(const std::string& target, const std::string& own) {
    const std::string name = target.substr(target.find_last_of('/') + 1);
    const std::string ownName = own.substr(own.find_last_of('/') + 1);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(fs::path(FolderOf(target)), ec)) {
        const std::string file = item.path().filename().string();
        std::string of;
        long pid = 0;
        if (file != ownName && ParseTemporaryName(file, &of, &pid) && of == name && IsRunning(pid))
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

OutputFile::OutputFile(const std::string& target) : target_(target), temp_(TemporaryPath(target)) {}

OutputFile::~OutputFile() {
    if (!placed_) std::remove(temp_.c_str());
}

bool OutputFile::Create(int* systemError) {
    const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (systemError) *systemError = errno;
        return false;
    }
    close(fd);
    return true;
}

bool OutputFile::PutInPlace(int* systemError) {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        if (systemError) *systemError = errno;
        return false;
    }
    placed_ = true;
    return true;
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
