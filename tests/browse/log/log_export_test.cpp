// The log page's rows and export without widgets: cell texts of real log records, the sort,
// the export's lines byte for byte, and exports that fail leaving nothing behind.
#include "browse/log/log_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <filesystem>

#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/test_mounts.h"

namespace {

namespace fs = std::filesystem;
using fixtures::TempFolder;

constexpr std::uint32_t kTime = 1714979289;  // 2024-05-06 07:08:09

// Gives the text as UTF-16 with the low byte first and no byte order mark, so a caller comparing
// whole files has to put FF FE in front itself.
QByteArray Utf16(const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray FileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The number goes in twice, as a value and as the text of cell 0. The time is not set here: a test
// that sorts by time sets it afterwards.
LogRow Row(int n, const QString& a, const QString& b, const QString& c) {
    LogRow row;
    row.number = n;
    row.cells = {QString::number(n), a, b, c};
    return row;
}

TEST(LogRows, CellsOfRecordsInTheProgramsLanguage) {
    LogRecord records[3] = {};
    records[0] = {0x10, kTime, "Channel1"};
    records[1] = {0x1C, kTime - 60, "  \r\nAlarm2 \n"};
    records[2] = {0x00, kTime - 120, "\xc7\xb0\xc3\xc5"};  // 前门 in code page 936
    // The last argument picks the language: 1 gives "Startup" for kind 0x10, 0 gives the Chinese
    // text checked further down.
    const std::vector<LogRow> rows = BuildLogRows(records, 3, 1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells[0], "1");
    EXPECT_EQ(rows[0].cells[1], "2024-05-06 07:08:09 ");
    EXPECT_EQ(rows[0].cells[2], "Startup");
    EXPECT_EQ(rows[0].cells[3], "Channel1");
    EXPECT_EQ(rows[1].cells[2], "No Harddisk");  // local operation, sub kind 12
    // From "  \r\nAlarm2 \n" the leading spaces and line end go, then the final line feed, while
    // the space before that line feed stays.
    EXPECT_EQ(rows[1].cells[3], "Alarm2 ");      // spaces go before line ends, not after
    EXPECT_EQ(rows[2].cells[3], QString::fromUtf8("前门"));
    EXPECT_EQ(BuildLogRows(records, 1, 0)[0].cells[2], QString::fromUtf8("开机"));
    const int types[6] = {0x40, 0x00, 0x30, 0x10, 0x20, 0x50};
    // The unary plus makes the result an int like the table's entries, so a mismatch prints as
    // numbers.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(+GetLogTypeFilter(i), types[i]);
    // An index outside 0 to 5, on either side, falls back to the filter of index 0.
    EXPECT_EQ(+GetLogTypeFilter(-1), 0x40);
    EXPECT_EQ(+GetLogTypeFilter(6), 0x40);
}

TEST(LogRows, SortsCompareValues) {
    std::vector<LogRow> rows = {Row(1, "b", "x", "9"), Row(2, "a", "y", "10"),
                                Row(10, "c", "x", "8")};
    // The times disagree with the time texts on purpose: by text the order would be 2, 1, 10, by
    // value it is 2, 10, 1.
    rows[0].time = 300;
    rows[1].time = 100;
    rows[2].time = 200;
    // The last argument is true for ascending, so false puts the largest number first.
    SortLogRows(&rows, 0, false);
    EXPECT_EQ(rows[0].number, 10);  // 10 after 2 as numbers, not as texts
    SortLogRows(&rows, 1, true);
    EXPECT_EQ((std::vector<int>{rows[0].number, rows[1].number, rows[2].number}),
              (std::vector<int>{2, 10, 1}));
    // The sort before left 2, 10, 1. Rows 10 and 1 both hold "x" and stay in that order, and row 2
    // with "y" goes last.
    SortLogRows(&rows, 2, true);  // equal texts keep their order
    EXPECT_EQ((std::vector<int>{rows[0].number, rows[1].number, rows[2].number}),
              (std::vector<int>{10, 1, 2}));
}

TEST(LogExport, LinesAsTheRecorderSoftwareWritesThem) {
    // Short cells are filled with spaces: "1" to 4 characters, "Startup" (7 + 13) and "Channel1"
    // (8 + 12) to 20. The time has 20 already and gets none. A tab follows each cell, the last one
    // too.
    EXPECT_EQ(LogExportLine({"1", "2024-05-06 07:08:09 ", "Startup", "Channel1"}),
              QString("1   \t2024-05-06 07:08:09 \tStartup") + QString(13, u' ') + "\tChannel1" +
                  QString(12, u' ') + "\t");
    const QString wide(25, u'x');
    // A text wider than its column is neither cut nor padded; the tab still ends it.
    EXPECT_EQ(LogExportLine({"1", "t", wide, "o"}).section(u'\t', 2, 2), wide);

    TempFolder dir;
    const std::string path = dir.File("log.txt");
    const QString longHeader(300, u'H');
    const std::array<QString, 4> header = {"No.", QString::fromUtf8("记录时间"), longHeader,
                                           "Option"};
    const std::vector<LogRow> rows = {
        Row(1, "2024-05-06 07:08:09 ", QString::fromUtf8("开机"), QString::fromUtf8("通道1"))};
    ASSERT_EQ(WriteLogExport(QString::fromStdString(path), header, rows), 0);
    // The expected lines come from LogExportLine itself, so this checks what the file adds: the
    // rule of 73 equal signs, the CR LF after each line and the byte order mark.
    const QString text = LogExportLine(header) + "\r\n" + QString(73, u'=') + "\r\n" +
                         LogExportLine(rows[0].cells) + "\r\n";
    EXPECT_EQ(FileBytes(path), QByteArray("\xFF\xFE", 2) + Utf16(text));
    EXPECT_TRUE(LogExportLine(header).contains(longHeader + u'\t'));
}

// Each failure leaves no partial file and keeps an earlier export as it was.
TEST(LogExport, AFailedExportLeavesNothingAndKeepsTheEarlierFile) {
    TempFolder dir;
    const std::array<QString, 4> header = {"No.", "Time", "Content", "Option"};
    std::vector<LogRow> rows;
    // The padded type and option cells alone take 84 bytes a row in UTF-16, so 2000 rows pass
    // 160,000 bytes, far over the 4096 byte limit set below.
    for (int i = 1; i <= 2000; ++i) rows.push_back(Row(i, "time", "type", "option"));
    const std::string earlier = dir.File("earlier.txt");
    ASSERT_EQ(WriteLogExport(QString::fromStdString(earlier), header, {rows[0]}), 0);
    const QByteArray earlierBytes = FileBytes(earlier);

    // The export does not create a missing parent folder; it returns the system's error number.
    EXPECT_EQ(WriteLogExport(QString::fromStdString(dir.File("missing/log.txt")), header, rows),
              ENOENT);
    EXPECT_FALSE(fs::exists(dir.File("missing")));
    fs::create_directory(dir.File("folder.txt"));
    EXPECT_EQ(WriteLogExport(QString::fromStdString(dir.File("folder.txt")), header, rows), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir.File("folder.txt")));

    // A file-size limit in a child process cuts the write: the earlier export stays whole.
    const pid_t child = ::fork();
    // The limit is set in a child because a lowered hard limit would otherwise bind the rest of
    // the test run.
    ASSERT_GE(child, 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
    // Leaving through _exit skips destructors, so the child's copy of dir cannot remove the folder
    // the parent still checks.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteLogExport(QString::fromStdString(earlier), header, rows) == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so that case is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(earlier), earlierBytes);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"earlier.txt", "folder.txt"}));
}

// On a full disk and a read-only one the export names the system's reason.
TEST(LogExport, FullAndReadOnlyDisksGiveTheirReasons) {
    TempFolder dir;
    const std::string disk = dir.File("disk");
    // The mount point has to exist before the tmpfs is mounted on it.
    fs::create_directories(disk);
    fixtures::TestMounts mounts;
    if (!mounts.Ready() || !mounts.Mount("-t tmpfs -o size=64k tmpfs", disk))
        GTEST_SKIP() << "the system refuses a tmpfs mount in a namespace of its own";
    const std::array<QString, 4> header = {"No.", "Time", "Content", "Option"};
    std::vector<LogRow> rows;
    for (int i = 1; i <= 2000; ++i) rows.push_back(Row(i, "time", "type", "option"));
    const QString target = QString::fromStdString(disk + "/log.txt");
    // One row fits in the 64k disk, which gives the two failures below an earlier file to
    // preserve.
    ASSERT_EQ(WriteLogExport(target, header, {rows[0]}), 0);
    const QByteArray earlier = FileBytes(disk + "/log.txt");
    EXPECT_EQ(WriteLogExport(target, header, rows), ENOSPC);
    // Remounting read-only comes last, since the full-disk case needs a disk that still accepts
    // writes.
    ASSERT_TRUE(mounts.Mount("-o remount,ro tmpfs", disk));
    EXPECT_EQ(WriteLogExport(target, header, rows), EROFS);
    // One comparison after both failures covers the full disk and the read-only one.
    EXPECT_EQ(FileBytes(disk + "/log.txt"), earlier);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"log.txt"});
}

}  // namespace
