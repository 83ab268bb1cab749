/*
 * Checks two start-up steps that work through globals: choosing the language from an ini file and
 * making the backup and picture folders. Each test points the globals at a temporary folder, runs
 * the step and reads the globals or the disk afterwards. The globals outlive a test, so the tests
 * put them back at their end for whatever runs next in the process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "app/player_startup.h"
#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "shell/program_files.h"
#include "shell/settings.h"

namespace {

TEST(PlayerStartup, StartupLanguageNames) {
    struct Case {
        const char* value;
        int language;
    };
    // Names match exactly, case and trailing space included: "spanish" and "Spanish " both give 1,
    // like an unknown name. Only the empty value returns the fallback, 2 here.
    const Case cases[] = {
        {"Traditional Chinese", 3},
        {"Simplified Chinese", 0},
        {"Spanish", 4},
        {"Russian", 1},
        {"English", 1},
        {"spanish", 1},
        {"Spanish ", 1},
        {"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(StartupLanguageIndex(QString::fromUtf8(c.value), 2), c.language);
    }
}

TEST(PlayerStartup, StartupLanguageFromItsFileWhateverTheFileHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = g_startupLangPath;
    g_startupLangPath = dir.filePath("StartupLang.ini");
    g_language = 2;
    ApplyStartupLanguage();  // no file: the setting stays
    EXPECT_EQ(g_language, 2);
    ASSERT_TRUE(platform::WriteProfileString(g_startupLangPath, "Lang", "StartupLang", "Spanish"));
    ApplyStartupLanguage();
    EXPECT_EQ(g_language, 4);

    // The fixed seed gives the same 200 files on every run, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(static_cast<int>(random() % 600), '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 256);
        // Every third round puts the random bytes behind a real key, so they reach the name lookup
        // as a value.
        if (round % 3 == 0) bytes.prepend("[Lang]\r\nStartupLang=");
        QFile file(g_startupLangPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        g_language = 0;
        ApplyStartupLanguage();
        // 0 means the setting was kept, 1 that a value was found but matched no name.
        EXPECT_TRUE(g_language == 0 || g_language == 1) << round;
    }
    g_startupLangPath = saved;
    g_language = 0;
}

TEST(PlayerStartup, OutputFoldersDefaultBesideTheProgramAndAreMadeOneLevelDeep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<platform::PromptRequest> prompts;
    platform::SetPromptResponder([&prompts](const platform::PromptRequest& request) {
        prompts.push_back(request);
        return platform::PromptReply{platform::kAnswerOk, {}};
    });

    g_backupPath.clear();
    g_picturePath.clear();
    EnsureOutputFolders(dir.path());
    EXPECT_EQ(g_backupPath, dir.filePath("BackUpFile"));
    EXPECT_EQ(g_picturePath, dir.filePath("PictureFile"));
    EXPECT_TRUE(QDir(g_backupPath).exists());
    EXPECT_TRUE(QDir(g_picturePath).exists());
    EXPECT_TRUE(prompts.empty());

    // A folder whose parent is missing is not made: one warning for it, start-up goes on.
    g_backupPath = dir.filePath("no/such/backups");
    // This parent exists, so the folder must still be made after the backup folder has failed.
    g_picturePath = dir.filePath("pictures");
    EnsureOutputFolders(dir.path());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Warning);
    EXPECT_TRUE(prompts[0].text.startsWith(g_backupPath));
    EXPECT_FALSE(QDir(g_backupPath).exists());
    EXPECT_TRUE(QDir(g_picturePath).exists());

    // The responder holds `prompts` by reference, so it must go before that vector does.
    platform::SetPromptResponder({});
    g_backupPath.clear();
    g_picturePath.clear();
}

}  // namespace
