/*
 * Turns log rows into a UTF-16 text file and puts its errors into words. WriteLogExport builds
 * header, rule and rows with LogExportLine, encodes them through Utf16 and writes them to the
 * temporary file of an OutputFile, which is put in place only after the stream has closed without
 * error. The int it returns is 0 or an error code, which LogExportReason turns into text for the
 * user.
 */
#include "browse/log/log_export.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/export/output_files.h"
#include "shell/lang_text.h"

namespace {

constexpr int kColumnWidths[4] = {4, 20, 20, 20};
constexpr int kRuleLength = 73;

// Low byte first: U+4E2D becomes 2D 4E. A character outside the 16-bit range passes as its two
// surrogates, four bytes in all.
QByteArray Utf16(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool WriteAll(std::FILE* file, const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file) ==
           std::size_t(bytes.size());
}

}  // namespace

QString LogExportLine(const std::array<QString, 4>& cells) {
    QString line;
    for (int c = 0; c < 4; ++c) {
        line += cells[std::size_t(c)].leftJustified(kColumnWidths[c], u' ');
        line += u'\t';
    }
    return line;
}

int WriteLogExport(const QString& path, const std::array<QString, 4>& header,
                   const std::vector<LogRow>& rows) {
    const std::string target = QFile::encodeName(path).toStdString();
    IgnoreFileSizeSignal();
    OutputFile output(target);
    int error = 0;
    if (!output.Create(&error)) return error;
    File file(std::fopen(output.TemporaryName().c_str(), "wb"));
    if (!file) return errno;
    const QString lineEnd = QStringLiteral("\r\n");
    QByteArray head("\xFF\xFE", 2);
    head += Utf16(LogExportLine(header) + lineEnd + QString(kRuleLength, u'=') + lineEnd);
    bool ok = WriteAll(file.get(), head);
    for (std::size_t r = 0; ok && r < rows.size(); ++r)
        ok = WriteAll(file.get(), Utf16(LogExportLine(rows[r].cells) + lineEnd));
    // Bytes may still sit in the stream's buffer, so a full disk can show up as late as here.
    ok = ok && std::fflush(file.get()) == 0;
    // errno is taken before fclose can change it; EIO stands in when it is 0, so that a failure is
    // not returned as success.
    error = ok ? 0 : (errno ? errno : EIO);
    // release keeps FileCloser from closing the stream a second time, and a close error counts
    // only when no earlier one is held.
    if (std::fclose(file.release()) != 0 && ok) error = errno ? errno : EIO;
    if (error != 0) return error;
    return output.PutInPlace(&error) ? 0 : error;
}

QString LogExportReason(int systemError) {
    switch (systemError) {
        case ENOSPC:
        case EDQUOT:
            return GetLangText(QStringLiteral("MessageWhyNoSpace"));
        case EROFS:
            return GetLangText(QStringLiteral("MessageWhyReadOnly"));
        case EACCES:
        case EPERM:
            return GetLangText(QStringLiteral("MessageWhyDenied"));
        case ENOENT:
            return GetLangText(QStringLiteral("MessageWhyNotFound"));
        case ENOTDIR:
            return GetLangText(QStringLiteral("MessageWhyNotFolder"));
        case EISDIR:
            return GetLangText(QStringLiteral("MessageWhyIsFolder"));
        case kTargetNotFileError:
            return GetLangText(QStringLiteral("MessageWhyNotFile"));
        default:
            return QString::fromLocal8Bit(std::strerror(systemError));
    }
}
