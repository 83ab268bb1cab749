// Qt's own texts (the buttons of message boxes, the labels of the file and folder pickers) in
// the player's language, from the translations Qt ships beside itself. Texts the player sets
// itself are not touched. UI thread only.
#pragma once

#include <QString>
#include <memory>

class QTranslator;

// The locale of Qt's translation files for a language index: zh_CN, en, ru, zh_TW, es.
QString QtLocaleName(int language);

class CQtTranslations {
  public:
    CQtTranslations();
    ~CQtTranslations();
    CQtTranslations(const CQtTranslations&) = delete;
    CQtTranslations& operator=(const CQtTranslations&) = delete;

    // Puts Qt's texts in the language (0..4): English needs no file. False when the
    // language's file could not be loaded; Qt's texts are then English.
    bool Select(int language);

  private:
    std::unique_ptr<QTranslator> m_translator;  // installed while it holds a language
};
