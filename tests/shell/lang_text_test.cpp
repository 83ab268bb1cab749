/*
 * Checks text lookup by key and language, the shipped language file, and the test for UTF-8 bytes.
 * The fixture writes a small ini file with sections Lang0 to Lang4 and points the global path at
 * it; lookups then depend on that path and on the global language number. The shipped file is
 * instead loaded directly from the working directory, and the UTF-8 cases need no file.
 */
#include "shell/lang_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/profile_ini.h"
#include "shell/settings.h"

namespace {

// The position is the language number: entry i is stored in section Lang i.
const char* const kGreetings[] = {"你好", "Hello", "Привет", "妳好", "Hola"};

class LangTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        platform::ProfileFile file;
        for (int i = 0; i < 5; ++i) {
            QString section = QString("Lang%1").arg(i);
            file.SetValue(section, "T_Greeting", QString::fromUtf8(kGreetings[i]));
            file.SetValue(section, "T_Index", QString::number(i));
        }
        // Longer than a lookup returns, so that the cut at 259 characters shows.
        file.SetValue("Lang1", "T_Long", QString(300, u'x'));
        ASSERT_TRUE(file.Save(dir_.filePath("Language.ini")));
        g_languageIniPath = dir_.filePath("Language.ini");
        g_language = 0;
    }
    // The language is a global that outlives the fixture, so a test's last choice would otherwise
    // carry over to later tests in the process.
    void TearDown() override { g_language = 0; }
    QTemporaryDir dir_;
};

TEST_F(LangTextTest, GivesTheCurrentLanguagesText) {
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        EXPECT_EQ(GetLangText("T_Greeting"), QString::fromUtf8(kGreetings[language]));
        // Keys match whatever their letter case.
        EXPECT_EQ(GetLangText("t_greeting"), QString::fromUtf8(kGreetings[language]));
        // With 1 as second argument the text comes from Lang4 whatever the current language, hence
        // "4" on every pass.
        EXPECT_EQ(GetLangText("T_Index", 1), "4");  // the fixed section
    }
    g_language = 9;  // out of range: the first language rather than no texts at all
    EXPECT_EQ(GetLangText("T_Index"), "0");
}

TEST_F(LangTextTest, MissingKeyOrFileGivesEmptyText) {
    EXPECT_EQ(GetLangText("T_NoSuchKey"), "");
    g_language = 1;
    EXPECT_EQ(GetLangText("T_Long").size(), 259);  // as far as the text buffer reaches
    // A changed path counts from the next lookup on, even after texts were read from the earlier
    // file.
    g_languageIniPath = dir_.filePath("absent.ini");
    EXPECT_EQ(GetLangText("T_Greeting"), "");
}

TEST_F(LangTextTest, SafeFromSeveralThreads) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                // Odd threads look up a present key and even ones an absent key, so both paths run
                // at once. Mismatches are only counted here and judged after the join.
                if (GetLangText(t % 2 ? "T_Index" : "T_Missing", 1) != (t % 2 ? "4" : "")) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// The file shipped beside the program: five sections holding the same keys, none empty.
TEST(ShippedLanguageIni, EveryKeyIsInAllFiveLanguages) {
    QFile file("Language.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes FF FE are the UTF-16 little-endian byte order mark.
    ASSERT_TRUE(file.peek(2) == QByteArray("\xFF\xFE"));
    std::vector<platform::ProfileFile::Section> sections =
        platform::ProfileFile::Load("Language.ini").VisibleSections();
    // Fatal on a mismatch, since sections[0] is read next.
    ASSERT_EQ(sections.size(), 5u);
    std::set<QString> firstKeys;
    for (const auto& entry : sections[0].keys) firstKeys.insert(entry.key);
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].name, QString("Lang%1").arg(i));
        std::set<QString> keys;
        for (const auto& entry : sections[i].keys) {
            EXPECT_FALSE(entry.value.isEmpty())
                << sections[i].name.toStdString() << " " << entry.key.toStdString();
            keys.insert(entry.key);
        }
        EXPECT_EQ(keys, firstKeys) << sections[i].name.toStdString();
        // The set drops repeated keys, so a section listing a key twice has more entries than the
        // set.
        EXPECT_EQ(keys.size(), sections[i].keys.size()) << "a key given twice";
    }
}

// True needs at least one complete multi-byte character and no broken one. Plain ASCII is
// therefore false, and D6 D0 fails because D0 is not a continuation byte (80 to BF).
TEST(IsUtf8Text, JudgesByteRuns) {
    const struct {
        const char* bytes;
        int length;
        bool expected;
    } cases[] = {
        {"abc", 3, false},                      // nothing at 0x80 or above
        {"\xC3\xA9", 2, true},                  // é
        {"\xC3", 1, false},                     // incomplete
        {"\xE4\xB8", 2, false},                 // incomplete
        {"\xE4\xB8\xAD", 3, true},              // 中
        {"a\xE4\xB8\xADz", 5, true},            // ASCII around it
        {"\xFE\x80\x80\x80\x80", 5, true},      // 0xFE takes four
        {"\xFC\x80\x80\x80\x80\x80", 6, true},  // 0xFC takes five
        {"\x80", 1, false},                     // continuation where a character starts
        {"\xC3\x41", 2, false},                 // not a continuation byte
        {"\xD6\xD0\xCE\xC4", 4, false},         // code page 936 text
        {"\xC3\xA9", 0, false},                 // no length
        {"\xC3\xA9", -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUtf8Text(c.bytes, c.length), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
