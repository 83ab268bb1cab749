/*
 * Maps a language index to a Qt locale name; 1 and any index outside 0..4 give "en".
 */
#include "shell/qt_translations.h"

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
