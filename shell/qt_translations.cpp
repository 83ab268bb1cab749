#include "shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtLocaleName(int language) {
    switch (language) {
        case 0:
            return QStringLiteral("zh_CN");
        case 2:
            return QStringLiteral("ru");
        case 3:
            return QStringLiteral("zh_TW");
        case 4:
            return QStringLiteral("es");
        default:
            return QStringLiteral("en");
    }
}

CQtTranslations::CQtTranslations() = default;

CQtTranslations::~CQtTranslations() {
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
}

bool CQtTranslations::Select(int language) {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    const QString locale = QtLocaleName(language);
    if (locale == QLatin1String("en")) return true;
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the texts of the widgets: message box buttons, file and folder pickers.
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    return true;
}
