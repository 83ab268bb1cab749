// Damaged or unusual profile text: what the readers and the writer make of it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/profile_ini.h"

namespace {

using platform::ProfileFile;

QByteArray Utf16LeWithBom(const QString& text) {
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In code page 936 the single byte 0x80 is the euro sign: three UTF-8 bytes for one.
TEST(ProfileRobust, CodePage936TextThatGrowsWhenDecodedIsReadToTheEnd) {
    QByteArray bytes = "[S]\r\nprice=" + QByteArray(200, '\x80') + "\r\nlast=\xD6\xD0\r\n";
    ProfileFile file = ProfileFile::FromBytes(bytes);
    EXPECT_EQ(file.Value("S", "price"), QString(200, QChar(0x20AC)));
    EXPECT_EQ(file.Value("S", "last"), QString::fromUtf8("中"));
}

// The caller of the profile functions gets a zero-terminated text.
TEST(ProfileRobust, ANulEndsTheValue) {
    QString text = QString::fromUtf8("[S]\r\npath=/media/盘") + QChar(u'\0') + "rest\r\n";
    ProfileFile file = ProfileFile::FromBytes(Utf16LeWithBom(text));
    EXPECT_EQ(file.Value("S", "path"), QString::fromUtf8("/media/盘"));
    EXPECT_EQ(platform::ProfileLookup(file).Value("s", "PATH"), QString::fromUtf8("/media/盘"));
}

TEST(ProfileRobust, AValueWithALineFeedIsNotWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("p.ini");
    ASSERT_TRUE(platform::WriteProfileString(path, "S", "a", "1"));
    QByteArray before = ReadFile(path);
    EXPECT_FALSE(platform::WriteProfileString(path, "S", "path", "/x\nb=2"));
    EXPECT_FALSE(platform::WriteProfileString(path, "S", "a", "3\r\n[T]"));
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(platform::WriteProfileString(path, "S", "a", "x\ry"));  // no line of its own
    EXPECT_EQ(platform::ReadProfileString(path, "S", "a", "", 260), "x\ry");
}

}  // namespace
