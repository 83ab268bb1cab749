/*
 * Checks reading, changing and saving INI-style settings at three levels: the parsed file object,
 * a lookup built from it, and the functions that take a path and work on the disk. Most cases of
 * the first two levels start from one untidy sample text, encoded in several ways. Expected bytes
 * are built by a separate encoder, so that an encoding mistake in the tested code cannot cancel
 * itself out. Files live in temporary folders that go away with each test.
 */
#include "platform/profile_ini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using platform::ProfileFile;

// Expected file bytes, encoded apart from the code under test (the host is little-endian).
QByteArray Utf16LeWithBom(const QString& text) {
    // size() counts UTF-16 units, so the byte count is twice that.
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file gives an empty array, which fails a comparison with the expected bytes just
// as wrong content would.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file as a person or another program might leave it: comments, foreign sections and keys,
// odd case and blanks, duplicates, quotes and LF-only line ends mixed in.
const QString kHandWritten = QString::fromUtf8(
    "; settings of the player\r\n"
    "[Other]\r\n"
    "Language=9\r\n"
    "\r\n"
    "[xml]\r\n"
    "  LANGUAGE =  3  \r\n"
    "language=4\r\n"
    "BrowsePath=\"/media/备份 盘\"\r\n"
    "NoEquals\n"
    "Foreign=keep me\r\n"
    "\r\n"
    "[XML]\r\n"
    "PreTime=99\r\n");

TEST(ProfileFile, ReadsHandWrittenFileInEveryEncoding) {
    QByteArray utf8 = kHandWritten.toUtf8();
    QByteArray cp936 = kHandWritten.toUtf8();
    // The path is the one part of the sample outside ASCII, so exchanging its bytes converts the
    // whole text.
    cp936.replace(QString::fromUtf8("备份 盘").toUtf8(), QByteArray("\xB1\xB8\xB7\xDD \xC5\xCC"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-16LE with mark", Utf16LeWithBom(kHandWritten)},
        {"UTF-8", utf8},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8},
        {"code page 936", cp936},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases carry no mark, so the bytes must decide: 0xB1 cannot begin a UTF-8
        // character, which points to code page 936.
        ProfileFile file = ProfileFile::FromBytes(c.bytes);
        EXPECT_EQ(file.Value("XML", "language"), QString("3"));  // first section, first key
        // The enclosing quotes are dropped, while the blank inside the path stays.
        EXPECT_EQ(file.Value("Xml", "BrowsePath"), QString::fromUtf8("/media/备份 盘"));
        EXPECT_EQ(file.Value("other", "Language"), QString("9"));
        EXPECT_EQ(file.Value("XML", "PreTime"), std::nullopt);  // in the second [XML] only
        EXPECT_EQ(file.Value("XML", "NoEquals"), std::nullopt);
        EXPECT_EQ(file.Value("XML", "; settings of the player"), std::nullopt);
        EXPECT_EQ(file.Value("Missing", "Language"), std::nullopt);
    }
}

TEST(ProfileFile, WriteKeepsForeignLinesAndAddsKeysToTheirSection) {
    ProfileFile file = ProfileFile::FromBytes(Utf16LeWithBom(kHandWritten));
    file.SetValue("XML", "Language", "1");  // replaces the first match, keeps its spelling
    file.SetValue("XML", "Gsensor", "0");   // after the last key of the first [XML]
    file.SetValue("New", "Key", "值");      // a new section at the end
    // Writing tidies more than the changed lines: the lone LF after NoEquals becomes CR LF. The
    // rewritten LANGUAGE line loses its blanks, the duplicate and the quotes stay, and Gsensor
    // lands above the blank line that closes the first section.
    QString expected = QString::fromUtf8(
        "; settings of the player\r\n"
        "[Other]\r\n"
        "Language=9\r\n"
        "\r\n"
        "[xml]\r\n"
        "LANGUAGE=1\r\n"
        "language=4\r\n"
        "BrowsePath=\"/media/备份 盘\"\r\n"
        "NoEquals\r\n"
        "Foreign=keep me\r\n"
        "Gsensor=0\r\n"
        "\r\n"
        "[XML]\r\n"
        "PreTime=99\r\n"
        "[New]\r\n"
        "Key=值\r\n");
    EXPECT_EQ(file.ToBytes(), Utf16LeWithBom(expected));
}

TEST(ProfileFile, SaveReplacesTheFileAndLeavesNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("settings.dat");
    ASSERT_TRUE(WriteFile(path, Utf16LeWithBom("[A]\r\nx=1\r\n")));
    ProfileFile file = ProfileFile::Load(path);
    file.SetValue("A", "y", "2");
    ASSERT_TRUE(file.Save(path));
    EXPECT_EQ(ReadFile(path), Utf16LeWithBom("[A]\r\nx=1\r\ny=2\r\n"));
    // No temporary or backup file may remain beside the saved one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.dat"});
    // A missing folder makes Save report failure; it is not created on the way.
    EXPECT_FALSE(file.Save(dir.filePath("no such folder/settings.dat")));
}

TEST(ProfileFunctions, MissingFileSectionOrKeyGivesTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("p.ini");
    // The file does not exist yet. Trailing blanks of the default are dropped, as the Windows
    // profile functions do.
    EXPECT_EQ(platform::ReadProfileString(path, "S", "k", "dflt  ", 260), "dflt");
    EXPECT_EQ(platform::ReadProfileInt(path, "S", "k", 7), 7);
    ASSERT_TRUE(WriteFile(path, Utf16LeWithBom("[S]\r\nk=12345\r\nempty=\r\n")));
    EXPECT_EQ(platform::ReadProfileString(path, "T", "k", "d", 260), "d");
    EXPECT_EQ(platform::ReadProfileString(path, "S", "j", "d", 260), "d");
    // An empty value counts as found when read as text, so the default is not used; read as a
    // number, it does fall back to the default 7.
    EXPECT_EQ(platform::ReadProfileString(path, "S", "empty", "d", 260), "");
    EXPECT_EQ(platform::ReadProfileInt(path, "S", "empty", 7), 7);
    // The size includes the terminating zero, which leaves room for three characters of 12345.
    EXPECT_EQ(platform::ReadProfileString(path, "s", "K", "d", 4), "123");  // buffer of 4
    EXPECT_EQ(platform::ReadProfileInt(path, "s", "K", 7), 12345);
}

// The prefixes 0x, 0b and 0o choose the base, but a bare leading zero does not, so 010 is ten.
// Values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1. In the last case the final 2 is cut
// off, leaving 1.
TEST(ProfileFunctions, IntegersReadAsTheProfileReaderDoes) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"2", 2},
        {"-5", -5},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"0x1F", 31},
        {"0b101", 5},
        {"0o17", 15},
        {"010", 10},
        {"4294967297", 1},
        {"2147483648", INT32_MIN},
        {"000000000000000000000000000012", 1},  // only 29 characters are read
    };
    for (const auto& c : cases) {
        // The default 77 is not among the expected results, so a wrong fallback would show; text
        // without digits, such as abc, gives 0 instead.
        EXPECT_EQ(platform::ProfileTextToInt(c.text, 77), c.expected) << c.text;
    }
    EXPECT_EQ(platform::ProfileTextToInt("", 77), 77);
}

TEST(ProfileFunctions, ChinesePathAndValueRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("播放器 设置")));
    QString path = dir.filePath(QString::fromUtf8("播放器 设置/配置.dat"));
    QString value = QString::fromUtf8("/home/用户/录像备份");
    // The first write has to create the file, and the second must keep the key written by the
    // first.
    ASSERT_TRUE(platform::WriteProfileString(path, "XML", "BrowsePath", value));
    ASSERT_TRUE(platform::WriteProfileString(path, "XML", "Language", "3"));
    EXPECT_EQ(platform::ReadProfileString(path, "XML", "BrowsePath", "", 520), value);
    EXPECT_EQ(platform::ReadProfileInt(path, "XML", "Language", 0), 3);
}

TEST(ProfileFunctions, AFileThatCannotBeReadIsNotReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("a folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("a folder"));
    // A folder stands where the file should be. The write must fail instead of starting from an
    // empty profile, and the file inside shows that the folder was not replaced.
    ASSERT_TRUE(WriteFile(path + "/inside", "x"));
    EXPECT_FALSE(platform::WriteProfileString(path, "S", "k", "v"));
    EXPECT_TRUE(QFile::exists(path + "/inside"));
}

TEST(ProfileLookup, FindsWhatTheFileFindsWithoutRegardToCase) {
    ProfileFile file = ProfileFile::FromBytes(Utf16LeWithBom(kHandWritten));
    platform::ProfileLookup lookup(file);
    for (const char* section : {"XML", "Other", "Missing"}) {
        for (const char* key : {"Language", "BrowsePath", "PreTime", "Foreign", "NoEquals"}) {
            // The file's own answers are the yardstick, so the first-section and first-key rules
            // and the absent keys are compared as well.
            EXPECT_EQ(lookup.Value(QString(section).toLower(), QString(key).toUpper()),
                      file.Value(section, key))
                << section << "/" << key;
        }
    }
    EXPECT_TRUE(lookup.HasSection("xml"));
    EXPECT_FALSE(lookup.HasSection("Missing"));
}

}  // namespace
