#include "shell/lang_text.h"

#include <memory>
#include <mutex>

#include "platform/profile_ini.h"
#include "platform/program_dir.h"
#include "shell/settings.h"

// Never destroyed, as the texts below: a worker still out while the program ends may ask for a
// text once its disk answers.
QString& g_languageIniPath =
    *new QString(QString::fromStdString(platform::ProgramDirUtf8()) + "/Language.ini");

namespace {

constexpr int kTextBufferChars = 260;
constexpr int kFixedLanguage = 4;

struct LoadedTexts {
    QString path;
    std::shared_ptr<const platform::ProfileLookup> lookup;
};

// The texts of the path last asked for; read again only when the path changes.
std::shared_ptr<const platform::ProfileLookup> TextsOf(const QString& path) {
    static std::mutex* const mutex = new std::mutex;
    static LoadedTexts* const loaded = new LoadedTexts;
    std::lock_guard<std::mutex> lock(*mutex);
    if (!loaded->lookup || loaded->path != path) {
        loaded->lookup =
            std::make_shared<const platform::ProfileLookup>(platform::ProfileFile::Load(path));
        loaded->path = path;
    }
    return loaded->lookup;
}

}  // namespace

QString GetLangText(const QString& key, int fixedSection) {
    int language = fixedSection != 0 ? kFixedLanguage : LanguageIndex();
    std::shared_ptr<const platform::ProfileLookup> texts = TextsOf(g_languageIniPath);
    std::optional<QString> text =
        texts->Value(QStringLiteral("Lang") + QString::number(language), key);
    return text ? text->left(kTextBufferChars - 1) : QString();
}

QString ProgramCaption() {
    return GetLangText(QStringLiteral("T_TitleName"));
}

bool IsUtf8Text(const void* bytes, std::int32_t length) {
    if (!bytes || length <= 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    int pending = 0;  // continuation bytes still expected
    bool allAscii = true;
    for (std::int32_t i = 0; i < length; ++i) {
        std::uint8_t b = p[i];
        if (b & 0x80) allAscii = false;
        if (pending > 0) {
            if (b < 0x80 || b > 0xBF) return false;
            --pending;
            continue;
        }
        if (b < 0x80) continue;
        if (b <= 0xBF) return false;  // a continuation byte where a character starts
        if (b <= 0xDF) {
            pending = 1;
        } else if (b <= 0xEF) {
            pending = 2;
        } else if (b <= 0xF7) {
            pending = 3;
        } else if (b <= 0xFB) {
            pending = 4;
        } else if (b <= 0xFD) {
            pending = 5;
        } else {
            pending = 4;  // 0xFE and 0xFF take four as well
        }
    }
    return pending == 0 && !allAscii;
}
