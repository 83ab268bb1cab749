// Damaged settings and language files, made from good ones by deterministic pseudo-random
// damage, go through LoadSettings, SaveSettings, GetLangText and the profile reader: nothing may
// crash or hang, the settings used as indexes and counts stay in range, a save keeps what a
// load saw, and the lookup finds what the file finds.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <random>

#include "media/stream/gps_offset.h"
#include "media/stream/protected_frame_keys.h"
#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"

namespace {

using Random = std::mt19937;  // its output is fixed by the standard: the same files everywhere

std::uint32_t Below(Random& random, std::uint32_t bound) {
    return bound == 0 ? 0 : random() % bound;
}

QByteArray Utf16Le(const QString& text, bool mark) {
    QByteArray bytes = mark ? QByteArray("\xFF\xFE") : QByteArray();
    return bytes + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const char kGoodSettings[] =
    "; kept\r\n[Player]\r\nSkin=zune\r\n[XML]\r\nLanguage=3\r\nBrowsePath=/media/备份\r\n"
    "BrowsePicPath='/home/图片'\r\nFormat=1\r\nStartTime=1483228800\r\nStartDirTime=-1\r\n"
    "gpsoverlay=0\r\nConvertGPS=2\r\nVideoMode=1\r\nPlayMode=1\r\nMaxChnNum=8\r\nPreTime=5\r\n"
    "PostTime=6\r\nGsensor=0\r\nSeiAlarm=0\r\nProtectHeaderKey=18\r\nProtectBodyKey=52\r\n";

const char kGoodLanguage[] =
    "[Lang0]\r\nT_A=甲\r\nBtB=乙\r\n[Lang1]\r\nT_A=A\r\nBtB=B\r\n[Lang2]\r\nT_A=А\r\n"
    "BtB=Б\r\n[Lang3]\r\nT_A=甲\r\nBtB=乙\r\n[Lang4]\r\nT_A=a\r\nBtB=b\r\n";

// Values a hand or a bad disk may leave where a number belongs.
const char* const kOddValues[] = {
    "99999999999999999999999",
    "-2147483649",
    "2147483648",
    "4294967295",
    "-0x80000000",
    "0x7FFFFFFF",
    "0b",
    "0x",
    " - 5",
    "+",
    "\"\"",
    "'",
    "\"9",
    "0o777777777777",
    "１２",
    "-0",
    "\t7\t",
    "5;comment",
    "=",
    "[XML]",
};

QByteArray Damaged(Random& random, const QString& good) {
    QByteArray bytes;
    switch (Below(random, 4)) {
        case 0:
            bytes = Utf16Le(good, true);
            break;
        case 1:
            bytes = good.toUtf8();
            break;
        case 2:
            bytes = "\xEF\xBB\xBF" + good.toUtf8();
            break;
        default:
            bytes = Utf16Le(good, false);
            break;
    }
    int rounds = 1 + static_cast<int>(Below(random, 3));
    for (int round = 0; round < rounds; ++round) {
        qsizetype at = Below(random, static_cast<std::uint32_t>(bytes.size() + 1));
        switch (Below(random, 12)) {
            case 0:  // random bytes only
                bytes.resize(Below(random, 4096));
                for (char& b : bytes) b = static_cast<char>(random());
                break;
            case 1:  // cut short, often at an odd length
                bytes.truncate(at);
                break;
            case 2:  // flipped bytes
                for (int i = Below(random, 16); i >= 0 && !bytes.isEmpty(); --i)
                    bytes[Below(random, bytes.size())] = static_cast<char>(random());
                break;
            case 3: {  // random bytes put in
                QByteArray noise(Below(random, 64), '\0');
                for (char& b : noise) b = static_cast<char>(random());
                bytes.insert(at, noise);
                break;
            }
            case 4: {  // an odd number after a known key
                QString line = QString("\r\n%1=%2\r\n")
                                   .arg(Below(random, 2) ? "MaxChnNum" : "Language")
                                   .arg(kOddValues[Below(random, std::size(kOddValues))]);
                bytes.insert(at, Below(random, 2) ? Utf16Le(line, false) : line.toUtf8());
                break;
            }
            case 5: {  // a very long key, value or section name
                QString filler(30000 + Below(random, 70000), QChar(u'a' + Below(random, 26)));
                const char* shapes[] = {"\n%1=v\n", "\nBrowsePath=%1\n", "\n[%1]\n", "\nT_A=%1\n"};
                QString line = QString(shapes[Below(random, 4)]).arg(filler);
                bytes.insert(at, Below(random, 2) ? Utf16Le(line, false) : line.toUtf8());
                break;
            }
            case 6: {  // very many short lines
                QByteArray lines;
                for (int i = 0; i < 5000; ++i) lines += i % 7 ? "k=1\n" : "[XML]\n";
                bytes.insert(at, lines);
                break;
            }
            case 7:  // odd length
                if (!bytes.isEmpty()) bytes.chop(1);
                break;
            case 8:  // NULs in the middle
                bytes.insert(at, QByteArray(1 + Below(random, 3), '\0'));
                break;
            case 9: {  // UTF-16 surrogates without their partner
                const char* units[] = {"\x00\xD8", "\x00\xDC", "\xFF\xDB\x41\x00"};
                bytes.insert(at & ~qsizetype(1), units[Below(random, 3)]);
                break;
            }
            case 10:  // code page 936 text that grows threefold when decoded
                bytes.insert(at, QByteArray(1 + Below(random, 3000), '\x80'));
                break;
            default:  // a byte-order mark with nothing or one byte after it
                bytes = Below(random, 2) ? QByteArray("\xFF\xFE") : QByteArray("\xFF\xFE\x41");
                break;
        }
    }
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct IntSettings {
    int values[14];
    bool operator==(const IntSettings& other) const {
        return std::equal(std::begin(values), std::end(values), std::begin(other.values));
    }
};

IntSettings CurrentInts() {
    return {{g_language, g_backupFormat, g_searchStartTime, g_localDirStartTime, g_gpsOverlay,
             g_convertGps, g_videoMode, g_playMode, g_maxChannels, g_eventPreTime, g_eventPostTime,
             g_gsensorEnabled, g_seiAlarm, GetProtectedHeaderKey() * 256 + GetProtectedBodyKey()}};
}

// A path a save writes as it is and a load gives back the same: no enclosing quotes and no
// blanks at its ends (a cut at 519 characters may leave one).
bool SurvivesASave(const QString& path) {
    if (path.isEmpty()) return true;
    bool quoted = path.size() > 1 && (path.front() == u'"' || path.front() == u'\'') &&
                  path.back() == path.front();
    return !quoted && path.front() > u' ' && path.back() > u' ';
}

class SettingsRobustTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override {
        g_language = 0;
        SetProtectedFrameKeys(kDefaultProtectedHeaderKey, kDefaultProtectedBodyKey);
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsRobustTest, DamagedSettingsLoadInRangeAndSurviveASave) {
    Random random(20260101);
    const QString good = QString::fromUtf8(kGoodSettings);
    g_settingsPath = dir_.filePath("Vevavuviz.dat");
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WriteFile(g_settingsPath, Damaged(random, good)));
        g_backupPath = "/before";
        g_picturePath = "/before";
        LoadSettings();
        EXPECT_GE(LanguageIndex(), 0);
        EXPECT_LE(LanguageIndex(), 4);
        EXPECT_GE(MaxChannelCount(), 1);
        EXPECT_LE(MaxChannelCount(), 8);
        EXPECT_GE(EventPreTimeSeconds(), 0);
        EXPECT_GE(EventPostTimeSeconds(), 0);
        EXPECT_NE(g_convertGps, 2);
        EXPECT_EQ(GpsOffsetCorrectionEnabled(), g_convertGps != 0);
        EXPECT_FALSE(g_backupPath.isEmpty());
        EXPECT_LE(g_backupPath.size(), 519);
        EXPECT_LE(g_picturePath.size(), 519);

        IntSettings loaded = CurrentInts();
        QString backup = g_backupPath;
        QString pictures = g_picturePath;
        ASSERT_TRUE(SaveSettings());
        g_backupPath.clear();
        g_picturePath.clear();
        LoadSettings();
        EXPECT_TRUE(CurrentInts() == loaded);
        if (SurvivesASave(backup)) {
            EXPECT_EQ(g_backupPath, backup);
        }
        if (SurvivesASave(pictures)) {
            EXPECT_EQ(g_picturePath, pictures);
        }
    }
}

TEST_F(SettingsRobustTest, DamagedLanguageFilesGiveBoundedTexts) {
    Random random(777);
    const QString good = QString::fromUtf8(kGoodLanguage);
    const QString keys[] = {"T_A", "btb", "", QString(5000, u'k'), "T_Missing", "[Lang0]"};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // A new file name each round: the texts of one path are read only once.
        g_languageIniPath = dir_.filePath(QString("Language%1.ini").arg(round));
        ASSERT_TRUE(WriteFile(g_languageIniPath, Damaged(random, good)));
        g_language = static_cast<int>(random());
        if (round % 2) g_language = static_cast<int>(Below(random, 5));
        for (const QString& key : keys) {
            EXPECT_LE(GetLangText(key).size(), 259);
            EXPECT_LE(GetLangText(key, 1).size(), 259);
        }
    }
}

TEST_F(SettingsRobustTest, DamagedProfilesReadConsistently) {
    Random random(4242);
    const QString good = QString::fromUtf8(kGoodSettings) + QString::fromUtf8(kGoodLanguage);
    const QString path = dir_.filePath("damaged.ini");
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        QByteArray bytes = Damaged(random, good);
        ASSERT_TRUE(WriteFile(path, bytes));
        platform::ProfileFile file = platform::ProfileFile::FromBytes(bytes);
        platform::ProfileLookup lookup(file);
        // Every reachable key, asked in other case, gives the same value both ways.
        for (const auto& section : file.VisibleSections()) {
            EXPECT_TRUE(lookup.HasSection(section.name.toUpper()));
            for (const auto& entry : section.keys) {
                EXPECT_EQ(lookup.Value(section.name.toLower(), entry.key.toUpper()),
                          file.Value(section.name.toUpper(), entry.key.toLower()));
            }
        }
        int buffer = static_cast<int>(Below(random, 600)) - 1;
        QString text = platform::ReadProfileString(path, "XML", "BrowsePath", "d", buffer);
        EXPECT_LE(text.size(), std::max(buffer - 1, 0));
        platform::ReadProfileInt(path, "XML", "MaxChnNum", 4);
        std::optional<QString> value = file.Value("Lang1", "T_A");
        if (value) platform::ProfileTextToInt(*value, 0);
    }
}

// A folder name may hold a line feed here; written as it is, it would add a key of its own.
TEST_F(SettingsRobustTest, APathWithALineFeedIsNotSavedAndAddsNoKey) {
    g_settingsPath = dir_.filePath("Vevavuviz.dat");
    g_backupPath = "/old";
    g_picturePath = "/pictures";
    g_maxChannels = 4;
    ASSERT_TRUE(SaveSettings());
    g_backupPath = "/new\nMaxChnNum=1000";
    g_maxChannels = 8;
    EXPECT_FALSE(SaveSettings());
    g_backupPath.clear();
    LoadSettings();
    EXPECT_EQ(g_backupPath, "/old");  // the stored value stays
    EXPECT_EQ(g_maxChannels, 8);      // the other keys were saved
    EXPECT_EQ(g_picturePath, "/pictures");
}

}  // namespace
