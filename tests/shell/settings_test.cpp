/*
 * Drives LoadSettings and SaveSettings against real files and checks both the process-wide
 * settings globals and the exact bytes on disk. A typical test writes a file or sets globals,
 * saves or loads, then compares; the helpers that narrow a raw setting to a usable range are
 * checked apart from what is stored. The globals outlive a test and the fixture resets only some
 * of them, so a test must set each one whose value it depends on.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "media/stream/gps_offset.h"
#include "media/stream/protected_frame_keys.h"

namespace {

// Expected file bytes, encoded apart from the code under test (the host is little-endian).
QByteArray Utf16LeWithBom(const QString& text) {
    // text.size() counts 16-bit units, so the byte length is twice that: "/b" gives 4 bytes, 6
    // with the mark in front.
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// googletest builds a new fixture for each test, so dir_ is a fresh folder and no settings file
// exists until a test writes one.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        g_settingsPath = dir_.filePath("Vevavuviz.dat");
        g_backupPath.clear();
        g_picturePath.clear();
    }
    // The frame keys are process-wide and LoadSettings changes them. Putting the defaults back
    // here, which runs even after a failed assertion, keeps one test's keys out of the next.
    void TearDown() override {
        SetProtectedFrameKeys(kDefaultProtectedHeaderKey, kDefaultProtectedBodyKey);
    }
    // The QFile closes and flushes as it goes out of scope, so a LoadSettings right after the call
    // reads the complete text.
    void WriteSettings(const QString& text) {
        QFile file(g_settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Utf16LeWithBom(text));
    }
    // A file that cannot be opened gives empty bytes, so the comparison in the caller fails
    // instead.
    QByteArray ReadSettings() {
        QFile file(g_settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsTest, MissingFileGivesTheDefaultsAndTheFirstSaveCreatesIt) {
    // These start values differ from the defaults, so a load that merely left them alone would be
    // noticed.
    g_language = 2;
    g_maxChannels = 8;
    g_convertGps = 0;
    g_gpsOverlay = 0;
    g_backupPath = "/keep/this";
    g_mapTileUrl = "http://left.over/{z}/{x}/{y}.png";
    SetProtectedFrameKeys(1, 2);
    LoadSettings();
    EXPECT_TRUE(g_mapTileUrl.isEmpty());  // no tile address: a plain background
    EXPECT_EQ(g_language, 0);
    EXPECT_EQ(g_maxChannels, 4);
    EXPECT_EQ(g_convertGps, 1);  // its default 2 reads as 1
    EXPECT_EQ(g_gpsOverlay, 1);
    EXPECT_EQ(g_eventPreTime, 30);
    EXPECT_EQ(g_eventPostTime, 30);
    EXPECT_EQ(g_gsensorEnabled, 1);
    EXPECT_EQ(g_seiAlarm, 1);
    EXPECT_EQ(g_backupPath, "/keep/this");  // only a stored path replaces it
    EXPECT_EQ(GetProtectedHeaderKey(), kDefaultProtectedHeaderKey);
    EXPECT_EQ(GetProtectedBodyKey(), kDefaultProtectedBodyKey);

    g_backupPath = "/b";
    g_picturePath = "/p";
    ASSERT_TRUE(SaveSettings());
    // The whole file is compared, which pins key order, line ends and the mark. ConvertGPS is
    // written as 1 because the save takes the global, already turned from 2 into 1 by the load;
    // the frame keys are written in decimal.
    EXPECT_EQ(ReadSettings(), Utf16LeWithBom("[XML]\r\n"
                                             "Language=0\r\n"
                                             "BrowsePath=/b\r\n"
                                             "BrowsePicPath=/p\r\n"
                                             "Format=0\r\n"
                                             "StartTime=0\r\n"
                                             "StartDirTime=0\r\n"
                                             "gpsoverlay=1\r\n"
                                             "ConvertGPS=1\r\n"
                                             "VideoMode=0\r\n"
                                             "PlayMode=0\r\n"
                                             "MaxChnNum=4\r\n"
                                             "PreTime=30\r\n"
                                             "PostTime=30\r\n"
                                             "Gsensor=1\r\n"
                                             "SeiAlarm=1\r\n"
                                             "MapTileUrl=\r\n"
                                             "ProtectHeaderKey=85\r\n"
                                             "ProtectBodyKey=170\r\n"));
}

// Only 2 is replaced: 5 stays 5, and the correction counts as enabled for any of these values but
// 0.
TEST_F(SettingsTest, ConvertGpsOfTwoReadsAsOne) {
    const struct {
        const char* stored;
        int expected;
    } cases[] = {{"2", 1}, {"0", 0}, {"1", 1}, {"5", 5}};
    for (const auto& c : cases) {
        WriteSettings(QString("[XML]\r\nConvertGPS=%1\r\n").arg(c.stored));
        LoadSettings();
        EXPECT_EQ(g_convertGps, c.expected) << c.stored;
        EXPECT_EQ(GpsOffsetCorrectionEnabled(), c.expected != 0) << c.stored;
    }
}

TEST_F(SettingsTest, SaveAndLoadRoundTripKeepingForeignLines) {
    // The file exists before the save, so the save has to merge: the note, the other section and
    // the unknown key must stay, and new keys go in behind OldKey.
    WriteSettings("; hand note\r\n[Player]\r\nSkin=zune\r\n[XML]\r\nOldKey=1\r\n");
    const QString backup = QString::fromUtf8("/media/u/录像 备份");
    const QString pictures = QString::fromUtf8("/home/u/图片");
    g_language = 3;
    g_backupPath = backup;
    g_picturePath = pictures;
    g_backupFormat = 1;
    g_searchStartTime = 1483228800;
    g_localDirStartTime = -1;
    g_gpsOverlay = 0;
    g_convertGps = 0;
    g_videoMode = 1;
    g_playMode = 1;
    g_maxChannels = 8;
    g_eventPreTime = 5;
    g_eventPostTime = 6;
    g_gsensorEnabled = 0;
    g_seiAlarm = 0;
    // The address contains "=" itself, so reading it back whole needs the line split at its first
    // "=" only.
    g_mapTileUrl = "https://tiles.example/{z}/{x}/{y}.png?a=1&b=2";
    SetProtectedFrameKeys(0x12, 0x34);
    ASSERT_TRUE(SaveSettings());

    // Each setting now gets a value other than the saved one, so a key that the load skipped
    // cannot pass by chance.
    g_language = 0;
    g_backupPath.clear();
    g_picturePath.clear();
    g_backupFormat = g_searchStartTime = g_localDirStartTime = g_videoMode = g_playMode = 0;
    g_gpsOverlay = g_convertGps = g_gsensorEnabled = g_seiAlarm = 1;
    g_maxChannels = 4;
    g_eventPreTime = g_eventPostTime = 30;
    g_mapTileUrl.clear();
    SetProtectedFrameKeys(0, 0);
    LoadSettings();
    EXPECT_EQ(g_language, 3);
    EXPECT_EQ(g_mapTileUrl, "https://tiles.example/{z}/{x}/{y}.png?a=1&b=2");
    EXPECT_EQ(g_backupPath, backup);
    EXPECT_EQ(g_picturePath, pictures);
    EXPECT_EQ(g_backupFormat, 1);
    EXPECT_EQ(g_searchStartTime, 1483228800);
    EXPECT_EQ(g_localDirStartTime, -1);
    EXPECT_EQ(g_gpsOverlay, 0);
    EXPECT_EQ(g_convertGps, 0);
    EXPECT_EQ(g_videoMode, 1);
    EXPECT_EQ(g_playMode, 1);
    EXPECT_EQ(g_maxChannels, 8);
    EXPECT_EQ(g_eventPreTime, 5);
    EXPECT_EQ(g_eventPostTime, 6);
    EXPECT_EQ(g_gsensorEnabled, 0);
    EXPECT_EQ(g_seiAlarm, 0);
    EXPECT_EQ(GetProtectedHeaderKey(), 0x12);
    EXPECT_EQ(GetProtectedBodyKey(), 0x34);

    // Only the head of the file is compared, up to the first added key; the loaded values above
    // already cover the rest.
    EXPECT_TRUE(ReadSettings().startsWith(Utf16LeWithBom(
        "; hand note\r\n[Player]\r\nSkin=zune\r\n[XML]\r\nOldKey=1\r\nLanguage=3\r\n")));
}

// Blanks, tabs and quotes at the ends are what INI readers commonly strip. The last two cases, a
// quote in the middle and a plain path, are the controls.
TEST_F(SettingsTest, FoldersWithBlanksOrQuotesAtTheirEndsSurviveSaveAndLoad) {
    const QString cases[] = {"/media/back up ", " /lead", "\t/tab",        "\"/quoted\"",
                             "'/single",        "/ends'", "/in side\"mid", "/plain"};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        g_backupPath = path;
        // The added ending gives the picture path a trailing blank in every round, even where the
        // backup path is plain.
        g_picturePath = path + "pics ";
        ASSERT_TRUE(SaveSettings());
        g_backupPath.clear();
        g_picturePath.clear();
        LoadSettings();
        EXPECT_EQ(g_backupPath, path);
        EXPECT_EQ(g_picturePath, path + "pics ");
    }
    // An ordinary folder is stored as it is.
    EXPECT_TRUE(ReadSettings().contains(Utf16LeWithBom("BrowsePath=/plain\r\n").mid(2)));
}

// Each key is judged alone: 300 falls back while 18 beside it is kept. Cutting to one byte instead
// would turn 300 into 44 and -1 into 255, and both would look valid.
TEST_F(SettingsTest, FrameKeysOutsideOneByteGiveTheirDefaults) {
    WriteSettings("[XML]\r\nProtectHeaderKey=18\r\nProtectBodyKey=300\r\n");
    LoadSettings();
    EXPECT_EQ(GetProtectedHeaderKey(), 18);
    EXPECT_EQ(GetProtectedBodyKey(), kDefaultProtectedBodyKey);
    WriteSettings("[XML]\r\nProtectHeaderKey=-1\r\nProtectBodyKey=255\r\n");
    LoadSettings();
    EXPECT_EQ(GetProtectedHeaderKey(), kDefaultProtectedHeaderKey);
    EXPECT_EQ(GetProtectedBodyKey(), 255);
}

TEST_F(SettingsTest, IndexesAndCountsStayInTheirRanges) {
    WriteSettings("[XML]\r\nLanguage=7\r\nMaxChnNum=0\r\nPreTime=-5\r\nPostTime=12\r\n");
    LoadSettings();
    EXPECT_EQ(g_language, 7);  // stored as it is, kept in range where it is used
    // An index outside 0 to 4 goes to 0, not to the nearest end, whereas the channel count is
    // clamped to 1 to 8: 7 gives language 0, but 9 channels give 8.
    EXPECT_EQ(LanguageIndex(), 0);
    EXPECT_EQ(MaxChannelCount(), 1);
    EXPECT_EQ(EventPreTimeSeconds(), 0);
    EXPECT_EQ(EventPostTimeSeconds(), 12);
    const struct {
        int language, channels, expectedLanguage, expectedChannels;
    } cases[] = {{-1, 9, 0, 8}, {4, 8, 4, 8}, {5, 4, 0, 4}, {3, 1, 3, 1}};
    // No load happens here: the helpers must work from the globals as they are at the call.
    for (const auto& c : cases) {
        g_language = c.language;
        g_maxChannels = c.channels;
        EXPECT_EQ(LanguageIndex(), c.expectedLanguage) << c.language;
        EXPECT_EQ(MaxChannelCount(), c.expectedChannels) << c.channels;
    }
}

TEST_F(SettingsTest, SaveFailsWhenTheFileCannotBeWritten) {
    // The parent folder is never created, so the save must report failure rather than make the
    // folder.
    g_settingsPath = dir_.filePath("missing folder/Vevavuviz.dat");
    EXPECT_FALSE(SaveSettings());
}

}  // namespace
