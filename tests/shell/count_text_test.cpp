// Counts in the grammar of each language, from the program's own Language.ini: the back-up's
// count of recordings that could not be saved, and the reasons its lock and play messages
// carry, in all five languages.
#include "shell/count_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "shell/lang_text.h"
#include "shell/settings.h"

namespace {

struct Case {
    int language;
    std::uint64_t count;
    const char* text;
};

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

class CountTextTest : public testing::Test {
  protected:
    void TearDown() override { g_language = 0; }
};

TEST_F(CountTextTest, TheBackupsCountTakesEachLanguagesForm) {
    for (const Case& c : kBackupFailed) {
        SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.count));
        g_language = c.language;
        EXPECT_EQ(CountText(QStringLiteral("MessageBackupFailedCount"), c.count).toStdString(),
                  c.text);
    }
}

TEST_F(CountTextTest, EveryLanguageHasEveryFormAndEachReasonKey) {
    const char* const keys[] = {"MessageBackupFailedCount",    "MessageBackupFailedCountOne",
                                "MessageBackupFailedCountFew", "MessageLockFailedWhy",
                                "MessagePlaySkipped",          "MessagePlayUnreadEnd",
                                "TextPaneUnreadable"};
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        for (const char* key : keys) {
            SCOPED_TRACE(std::to_string(language) + " " + key);
            EXPECT_FALSE(GetLangText(QString::fromLatin1(key)).isEmpty());
        }
        // The lock's message carries the reason it is given.
        const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
        EXPECT_TRUE(GetLangText("MessageLockFailedWhy").arg(reason).endsWith(reason));
    }
}

}  // namespace
