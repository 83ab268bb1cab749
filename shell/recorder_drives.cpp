#include "shell/recorder_drives.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "shell/drive_identity.h"
#include "shell/drive_probe.h"

namespace {

// File systems that never hold a recorder card: kernel pseudo file systems, memory and overlay
// file systems, and network shares (slow to probe and never a card in this PC). Plain
// characters with nothing to destroy: the drive rounds of workers still out while the program
// ends (their disk answering late) read it after the program's objects have gone.
constexpr const char* kSkippedTypes[] = {
    "autofs",     "binfmt_misc", "bpf",         "cgroup",         "cgroup2",
    "configfs",   "debugfs",     "devpts",      "devtmpfs",       "efivarfs",
    "fusectl",    "hugetlbfs",   "mqueue",      "nsfs",           "proc",
    "pstore",     "ramfs",       "rpc_pipefs",  "securityfs",     "sysfs",
    "tracefs",    "tmpfs",       "overlay",     "none",           "nfs",
    "nfs4",       "cifs",        "smb3",        "smbfs",          "ncpfs",
    "afs",        "9p",          "ceph",        "glusterfs",      "lustre",
    "davfs",      "fuse.sshfs",  "fuse.davfs2", "fuse.glusterfs", "fuse.s3fs",
    "fuse.rclone"};

const char* const kRecorderMarks[] = {"index00.bin", "index01.bin", "quobdvr"};

QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool IsDriveVolume(const QString& rootPath, const QString& fileSystemType) {
    if (rootPath.isEmpty() || rootPath == "/") return false;
    const QString type = fileSystemType.toLower();
    return std::none_of(std::begin(kSkippedTypes), std::end(kSkippedTypes),
                        [&](const char* skipped) { return type == QLatin1String(skipped); });
}

std::vector<QString> ParseRecorderRoots(const QString& text) {
    std::vector<QString> roots;
    for (const QString& part : text.split(u':', Qt::SkipEmptyParts)) {
        // The folder as the file system knows it (links and "..", even above "/", resolved),
        // so one disk named two ways counts once; a folder not there yet, cleaned.
        const QString absolute = QDir::cleanPath(QDir(part).absolutePath());
        const QString canonical = QFileInfo(absolute).canonicalFilePath();
        QString root = WithoutTrailingSlash(canonical.isEmpty() ? absolute : canonical);
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

std::vector<LogicalDrive> ListLogicalDrives() {
    return DriveProber().Round(false).drives;
}

LogicalDrive DriveAt(const QString& root) {
    for (LogicalDrive& drive : ListLogicalDrives())
        if (drive.root == root) return drive;
    return {};
}

QString DriveListText(const std::vector<LogicalDrive>& drives) {
    QString text;
    for (const LogicalDrive& drive : drives) text += drive.root + u'\t' + drive.device + u'\n';
    return text;
}

bool IsRecorderRoot(const QString& root, std::atomic<unsigned>* answers) {
    std::set<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(root.toStdString(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (answers) ++*answers;
        names.insert(LowerAscii(it->path().filename().string()));
    }
    for (const char* mark : kRecorderMarks) {
        if (names.count(mark) == 0) return false;
    }
    return true;
}

std::vector<RecorderDrive> ProbeRecorderDrives() {
    return DriveProber().Round(true).recorders;
}

std::vector<LogicalDrive> ListLogicalDrivesToRead() {
    return DriveProber().Round(false, NamedRecorderFolders()).drives;
}

std::vector<RecorderDrive> ProbeRecorderDrivesToRead() {
    return DriveProber().Round(true, NamedRecorderFolders()).recorders;
}

void RecorderDriveList::Rebuild() {
    Replace(ProbeRecorderDrives());
}

void RecorderDriveList::Replace(std::vector<RecorderDrive> drives) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_drives.swap(drives);
}

std::vector<RecorderDrive> RecorderDriveList::Snapshot() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_drives;
}
