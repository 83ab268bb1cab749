#include "platform/disk_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens without waiting on a fifo (and, unless asked, without following a link in the name's
// place); keeps the descriptor only for a regular file.
int OpenRegularFile(const std::string& path, int flags, bool followLink = false) {
    int fd =
        ::open(path.c_str(), flags | (followLink ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    // errno tells the caller why: what was found in the name's place, or the call's own.
    int reason = 0;
    if (::fstat(fd, &st) != 0)
        reason = errno;
    else if (!S_ISREG(st.st_mode))
        reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = errno;
    if (reason != 0) {
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

FilePtr StreamOf(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return FilePtr(f);
}

}  // namespace

FilePtr OpenDiskFileForReading(const std::string& path) {
    return StreamOf(OpenRegularFile(path, O_RDONLY, true), "rb");
}

FilePtr OpenDiskFileForUpdate(const std::string& path) {
    return StreamOf(OpenRegularFile(path, O_RDWR), "rb+");
}

FilePtr CreateDiskFile(const std::string& path) {
    // Emptied only once it is known to be a regular file.
    int fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
    }
    return StreamOf(fd, "wb");
}

std::string JoinDiskPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

DiskFolder::DiskFolder(const std::string& folder) : folder_(folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        exactNames_.insert(name);
        std::string lower = LowerAscii(name);
        auto found = byLowerName_.find(lower);
        // Several names differing only in case: keep the one that sorts first, so the
        // choice does not depend on the listing order.
        if (found == byLowerName_.end() || name < found->second) byLowerName_[lower] = name;
    }
}

std::string DiskFolder::Find(const std::string& name) const {
    if (name.empty()) return {};
    // A plain name is looked up in the listing alone; a path below the folder is asked of the
    // file system.
    if (exactNames_.count(name)) return JoinDiskPath(folder_, name);
    if (name.find('/') != std::string::npos) {
        std::string exact = JoinDiskPath(folder_, name);
        if (IsRegularFile(exact)) return exact;
    }
    auto found = byLowerName_.find(LowerAscii(name));
    if (found == byLowerName_.end()) return {};
    return JoinDiskPath(folder_, found->second);
}

std::string FindDiskFile(const std::string& folder, const std::string& name) {
    if (name.empty()) return {};
    std::string exact = JoinDiskPath(folder, name);
    if (IsRegularFile(exact)) return exact;
    return DiskFolder(folder).Find(name);
}

std::string DiskFilePath(const std::string& folder, const std::string& name) {
    std::string found = FindDiskFile(folder, name);
    return found.empty() ? JoinDiskPath(folder, name) : found;
}

}  // namespace platform
