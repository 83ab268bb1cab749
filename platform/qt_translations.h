// Qt's own texts (the buttons of message boxes, the labels of the file and folder pickers) in
// a program's language, from the translations Qt ships beside itself. Texts a program sets
// itself are not touched. UI thread only.
#pragma once

#include <QString>
#include <memory>

class QTranslator;

namespace platform {

class QtTranslations {
  public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Puts Qt's texts in the locale of Qt's translation files (zh_CN, zh_TW, es, ...); "en"
    // needs no file. False when the locale's file could not be loaded; Qt's texts are then
    // English.
    bool Select(const QString& locale);

  private:
    std::unique_ptr<QTranslator> m_translator;  // installed while it holds a language
};

}  // namespace platform
