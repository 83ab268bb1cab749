/*
 * Keeps at most one Qt translator installed, swapping it in Select and removing it on destruction.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations() {
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
}

bool QtTranslations::Select(const QString& locale) {
    // The old translator goes first, so a failed load does not leave the previous language
    // showing.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    if (locale == QLatin1String("en")) return true;
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the texts of the widgets: message box buttons, file and folder pickers.
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The application keeps only a pointer; moving the unique_ptr leaves the object in place.
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    return true;
}

}  // namespace platform
