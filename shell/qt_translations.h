// Qt's own texts in the player's language (platform/qt_translations.h). UI thread only.
#pragma once

#include <QString>

#include "platform/qt_translations.h"

// The locale of Qt's translation files for a language index: zh_CN, en, ru, zh_TW, es.
QString QtLocaleName(int language);

class CQtTranslations {
  public:
    // Puts Qt's texts in the language (0..4): English needs no file. False when the
    // language's file could not be loaded; Qt's texts are then English.
    bool Select(int language) { return m_texts.Select(QtLocaleName(language)); }

  private:
    platform::QtTranslations m_texts;
};
