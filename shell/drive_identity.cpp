#include "shell/drive_identity.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Second index copy; the first is rewritten in place by every lock and unlock.
constexpr const char* kSecondIndex = "index01.bin";
constexpr std::size_t kIndexHeaderBytes = 512;

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

QString FileIds(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return QStringLiteral("-");
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// The second index copy in the root, its name matched in any case; empty when none.
std::string SecondIndexPath(const std::string& root) {
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (LowerAscii(it->path().filename().string()) == kSecondIndex) return it->path().string();
    return {};
}

// FNV-1a of the header's bytes: a short text that changes with any of them.
QString HeaderPrint(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return QStringLiteral("-");
    unsigned char bytes[kIndexHeaderBytes];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < got; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return QString::number(hash, 16);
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

QString DriveIdentity(const QString& root, const QString& device, bool folder,
                      const std::map<QString, QString>& uuids) {
    const std::string rootPath = root.toStdString();
    QString identity = FileIds(rootPath);
    const QString resolved = QFileInfo(device).canonicalFilePath();
    auto uuid = uuids.find(resolved.isEmpty() ? device : resolved);
    identity += u'|' + (uuid == uuids.end() ? QString() : uuid->second);
    const std::string index = SecondIndexPath(rootPath);
    if (!index.empty()) {
        identity += u'|' + HeaderPrint(index);
        if (folder) identity += u'|' + FileIds(index);
    }
    return identity;
}
