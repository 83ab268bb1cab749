// Texts that hold a count, in the grammar of each language: English and Spanish have one form
// for 1 and another for the rest, Russian three (1, 21 ...; 2 to 4, 22 ...; 5 to 20 ...),
// Chinese one for all.
#pragma once

#include <QString>
#include <cstdint>

enum class CountForm { One, Few, Many };

// The form a count takes in a language (0 zh-CN, 1 en, 2 ru, 3 zh-TW, 4 es).
CountForm CountFormOf(int language, std::uint64_t count);

// The text of `key` for the count's form in the current language, the count put in for %1:
// the forms are the keys key + "One", key + "Few" and key itself.
QString CountText(const QString& key, std::uint64_t count);
