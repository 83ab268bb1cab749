#include "browse/log/log_export.h"

#include <QSaveFile>

namespace {

constexpr int kColumnWidths[4] = {4, 20, 20, 20};
constexpr int kRuleLength = 73;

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

bool WriteAll(QSaveFile& file, const QByteArray& bytes) {
    return file.write(bytes) == bytes.size();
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

bool WriteLogExport(const QString& path, const std::array<QString, 4>& header,
                    const std::vector<LogRow>& rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QString lineEnd = QStringLiteral("\r\n");
    QByteArray head("\xFF\xFE", 2);
    head += Utf16(LogExportLine(header) + lineEnd + QString(kRuleLength, u'=') + lineEnd);
    bool ok = WriteAll(file, head);
    for (std::size_t r = 0; ok && r < rows.size(); ++r)
        ok = WriteAll(file, Utf16(LogExportLine(rows[r].cells) + lineEnd));
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
