#include "shell/drive_identity.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFileInfo>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/disk_files.h"

namespace {

// Second index copy; the first is rewritten in place by every lock and unlock.
constexpr const char* kSecondIndex = "index01.bin";
constexpr std::size_t kIndexHeaderBytes = 512;

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

QString FileIds(const struct stat& st) {
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// The second index copy in the root, its name matched in any case; empty when none.
std::string SecondIndexPath(const std::string& root, std::atomic<unsigned>* answers) {
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (answers) ++*answers;
        if (LowerAscii(it->path().filename().string()) == kSecondIndex) return it->path().string();
    }
    return {};
}

// FNV-1a of the header's bytes: a short text that changes with any of them. Read as every
// disk file is read, so a fifo or a device in the index's place is never waited on.
QString HeaderPrint(const std::string& path, std::atomic<unsigned>* answers) {
    FilePtr f = platform::OpenDiskFileForReading(path);
    if (answers) ++*answers;
    if (!f) return QStringLiteral("-");
    unsigned char bytes[kIndexHeaderBytes];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, f.get());
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < got; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return QString::number(hash, 16);
}

// File systems whose drivers make file ids up at each look-up, so an id read now need not be
// the one read a minute ago on the same card.
bool KeepsFileIds(const struct statfs& fs) {
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type != MSDOS_SUPER_MAGIC && type != EXFAT_SUPER_MAGIC && type != FUSE_SUPER_MAGIC;
}

// The volume id the file system itself keeps on the disk, where it can be asked for without
// reading the device: ext2/3/4 derive the file-system id from the volume's UUID, and a FAT
// driver gives the boot sector's serial number. Empty for others.
QString VolumeIdOnDisk(const std::string& root, const struct statfs& fs) {
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == EXT2_SUPER_MAGIC) {
        int words[2];
        static_assert(sizeof words == sizeof fs.f_fsid, "two words of file-system id");
        std::memcpy(words, &fs.f_fsid, sizeof words);
        return QStringLiteral("ext:%1:%2")
            .arg(unsigned(words[0]), 8, 16, QChar(u'0'))
            .arg(unsigned(words[1]), 8, 16, QChar(u'0'));
    }
    if (type == MSDOS_SUPER_MAGIC) {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return {};
        __u32 serial = 0;
        const bool got = ::ioctl(fd, FAT_IOCTL_GET_VOLUME_ID, &serial) == 0;
        ::close(fd);
        if (got) return QStringLiteral("fat:%1").arg(serial, 8, 16, QChar(u'0'));
    }
    return {};
}

}  // namespace

std::map<QString, QString> DeviceUuids() {
    std::map<QString, QString> uuids;
    std::error_code ec;
    std::filesystem::directory_iterator it("/dev/disk/by-uuid", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const QString device =
            QFileInfo(QString::fromStdString(it->path().string())).canonicalFilePath();
        if (!device.isEmpty())
            uuids[device] = QString::fromStdString(it->path().filename().string());
    }
    return uuids;
}

QString DrivePlace(const QString& root) {
    struct stat st {};
    if (::stat(root.toStdString().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return FileIds(st);
}

QString DriveIdentity(const QString& root, const QString& device,
                      const std::map<QString, QString>& uuids, std::atomic<unsigned>* answers) {
    auto answered = [answers] {
        if (answers) ++*answers;
    };
    const std::string rootPath = root.toStdString();
    struct stat rootStat {};
    struct statfs fs {};
    const bool rootRead = ::stat(rootPath.c_str(), &rootStat) == 0;
    answered();
    if (!rootRead || ::statfs(rootPath.c_str(), &fs) != 0) return QStringLiteral("-");
    answered();
    // The volume: its UUID where the system names one, else the id the file system keeps,
    // else (no mark of its own to be had) the device number of this mount.
    const QString resolved = QFileInfo(device).canonicalFilePath();
    auto uuid = uuids.find(resolved.isEmpty() ? device : resolved);
    QString identity = uuid != uuids.end() ? uuid->second : VolumeIdOnDisk(rootPath, fs);
    if (identity.isEmpty()) identity = QString::number(quint64(rootStat.st_dev));
    const bool fileIds = KeepsFileIds(fs);
    identity += u'|' + (fileIds ? QString::number(quint64(rootStat.st_ino)) : QString());
    const std::string index = SecondIndexPath(rootPath, answers);
    answered();
    if (!index.empty()) {
        identity += u'|' + HeaderPrint(index, answers);
        answered();
        struct stat indexStat {};
        if (fileIds && ::stat(index.c_str(), &indexStat) == 0)
            identity += u'|' + QString::number(quint64(indexStat.st_ino));
    }
    return identity;
}
