// Counts in the grammar of each language, from the program's own Language.ini: the back-up's
// counts of recordings that could not be saved and that a back-up by time left out, and the
// reasons its lock and play messages
// carry, in all five languages.
#include "shell/count_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "shell/lang_text.h"
#include "shell/settings.h"

namespace {

// One expected text: the value put in g_language (0 and 3 Chinese, 1 English, 2 Russian, 4
// Spanish, as the tables show), the count, and the whole sentence that must come out.
struct Case {
    int language;
    std::uint64_t count;
    const char* text;
};

// The counts sit where a form changes. Russian goes by the last digits: 1 and 21 take "запись", 2
// and 22 "записи", 5 "записей", while 11, 12 and 111 take "записей" although they end in 1 or 2.
// English and Spanish have a singular for 1 alone, so 21 is there to catch a rule that looks at
// the last digit. The Chinese texts keep one form for every count.
const Case kBackupFailed[] = {
    {0, 1, "有 1 个录像备份失败！"},
    {0, 21, "有 21 个录像备份失败！"},
    {1, 1, "1 recording could not be saved."},
    {1, 2, "2 recordings could not be saved."},
    {1, 5, "5 recordings could not be saved."},
    {1, 21, "21 recordings could not be saved."},
    {2, 1, "Не удалось сохранить 1 запись."},
    {2, 2, "Не удалось сохранить 2 записи."},
    {2, 5, "Не удалось сохранить 5 записей."},
    {2, 11, "Не удалось сохранить 11 записей."},
    {2, 12, "Не удалось сохранить 12 записей."},
    {2, 21, "Не удалось сохранить 21 запись."},
    {2, 22, "Не удалось сохранить 22 записи."},
    {2, 111, "Не удалось сохранить 111 записей."},
    {3, 2, "有 2 個錄影備份失敗！"},
    {3, 5, "有 5 個錄影備份失敗！"},
    {4, 1, "No se pudo guardar 1 grabación."},
    {4, 2, "No se pudieron guardar 2 grabaciones."},
    {4, 21, "No se pudieron guardar 21 grabaciones."},
};

// The recordings a back-up by time leaves out (the start time and the list's size follow).
const Case kBackupLeftOut[] = {
    {0, 1, "从 T 开始的 1 个录像未备份：列表最多容纳 4000 个录像！"},
    {0, 21, "从 T 开始的 21 个录像未备份：列表最多容纳 4000 个录像！"},
    {1, 1, "1 recording from T on was not backed up: the list holds no more than 4000."},
    {1, 2, "2 recordings from T on were not backed up: the list holds no more than 4000."},
    {1, 21, "21 recordings from T on were not backed up: the list holds no more than 4000."},
    {2, 1, "1 запись начиная с T не сохранена: список вмещает не более 4000."},
    {2, 2, "2 записи начиная с T не сохранены: список вмещает не более 4000."},
    {2, 5, "5 записей начиная с T не сохранены: список вмещает не более 4000."},
    {2, 21, "21 запись начиная с T не сохранена: список вмещает не более 4000."},
    {2, 112, "112 записей начиная с T не сохранены: список вмещает не более 4000."},
    {3, 5, "從 T 開始的 5 個錄影未備份：清單最多容納 4000 個錄影！"},
    {4, 1, "No se ha copiado 1 grabación a partir de T: la lista no admite más de 4000."},
    {4, 5, "No se han copiado 5 grabaciones a partir de T: la lista no admite más de 4000."},
};

class CountTextTest : public testing::Test {
  protected:
    // g_language is a global that outlives the test, so it goes back to 0 for whatever runs next
    // in the same process.
    void TearDown() override { g_language = 0; }
};

TEST_F(CountTextTest, TheBackupsCountsTakeEachLanguagesForm) {
    for (const Case& c : kBackupFailed) {
        // The texts alone do not say which row failed, so the trace names the language and the
        // count.
        SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.count));
        g_language = c.language;
        EXPECT_EQ(CountText(QStringLiteral("MessageBackupFailedCount"), c.count).toStdString(),
                  c.text);
    }
    for (const Case& c : kBackupLeftOut) {
        SCOPED_TRACE(std::to_string(c.language) + " left out " + std::to_string(c.count));
        g_language = c.language;
        // CountText fills in the count and leaves the other two place markers open. QString::arg
        // replaces the lowest-numbered marker left, so the start time must be given before the
        // list's size: for English and 2 this gives "2 recordings from T on were not backed up:
        // the list holds no more than 4000."
        EXPECT_EQ(CountText(QStringLiteral("MessageBackupLeftOut"), c.count)
                      .arg(QStringLiteral("T"))
                      .arg(4000)
                      .toStdString(),
                  c.text);
    }
}

TEST_F(CountTextTest, EveryLanguageHasEveryFormAndEachReasonKey) {
    // The count messages have a plain key and variants ending in One and Few; each language must
    // carry all three, even one whose grammar does not tell them apart.
    const char* const keys[] = {"MessageBackupFailedCount",    "MessageBackupFailedCountOne",
                                "MessageBackupFailedCountFew", "MessageBackupLeftOut",
                                "MessageBackupLeftOutOne",     "MessageBackupLeftOutFew",
                                "MessageLockFailedWhy",        "MessagePlaySkipped",
                                "MessagePlayUnreadEnd",        "TextPaneUnreadable"};
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        for (const char* key : keys) {
            SCOPED_TRACE(std::to_string(language) + " " + key);
            EXPECT_FALSE(GetLangText(QString::fromLatin1(key)).isEmpty());
        }
        // The lock's message carries the reason it is given.
        const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
        // A text without a place marker would come back from arg unchanged and fail here, as would
        // one with words or a full stop after the reason.
        EXPECT_TRUE(GetLangText("MessageLockFailedWhy").arg(reason).endsWith(reason));
    }
}

}  // namespace
