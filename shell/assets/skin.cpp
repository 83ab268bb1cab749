/*
 * Checks and decodes a skin file, then hands the text to the running QApplication, which must
 * already exist. The caller's string is written only after every check has passed.
 */
#include "shell/assets/skin.h"

#include <QApplication>
#include <QFile>
#include <QStringDecoder>

#include "shell/assets/resource_registry.h"

namespace shell {

bool ReadSkin(const QString& path, QString* styleSheet) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Asking for one byte past the limit makes an oversized file show itself, at 1,048,577 bytes,
    // without reading all of it.
    QByteArray bytes = file.read(kMaxSkinBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxSkinBytes || !file.atEnd()) return false;
    if (bytes.contains('\0')) return false;
    // Stateless: a file that ends inside a sequence is an error, not a sequence left open.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.trimmed().isEmpty()) return false;
    *styleSheet = text;
    return true;
}

bool LoadSkin() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QString styleSheet;
    if (!app || !ReadSkin(SkinStyleSheetPath(), &styleSheet)) return false;
    app->setStyleSheet(styleSheet);
    return true;
}

}  // namespace shell
