/*
 * Picks a plural form from the language and the count, then fills the count into the text stored
 * for it.
 */
#include "shell/count_text.h"

#include "shell/lang_text.h"
#include "shell/settings.h"

CountForm CountFormOf(int language, std::uint64_t count) {
    switch (language) {
        case 1:
        case 4:
            return count == 1 ? CountForm::One : CountForm::Many;
        case 2: {
            // The last two digits are needed because 11 to 14 break the pattern of the last digit:
            // 21 is One and 22 Few, but 11 and 112 are Many.
            const std::uint64_t tens = count % 100, ones = count % 10;
            if (ones == 1 && tens != 11) return CountForm::One;
            if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return CountForm::Few;
            return CountForm::Many;
        }
        default:
            return CountForm::Many;
    }
}

QString CountText(const QString& key, std::uint64_t count) {
    switch (CountFormOf(LanguageIndex(), count)) {
        case CountForm::One:
            return GetLangText(key + "One").arg(count);
        case CountForm::Few:
            return GetLangText(key + "Few").arg(count);
        case CountForm::Many:
            break;
    }
    return GetLangText(key).arg(count);
}
