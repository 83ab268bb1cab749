// A user's journey through the real korvane-player on two recorder disks (REC and REC2 named
// in KORVANE_RECORDER_ROOTS): Empty asked and refused, Empty asked and confirmed (both disks
// cleared, a search then finds nothing), and the log page searching REC's log.bin with an
// empty path box, exporting every record and then only the alarms. Clicks go through xdotool
// at the places the pages' own layouts give; the prompts are answered by the answer script.
#include <QProcess>
#include <filesystem>

#include "browse/log/log_dlg.h"
#include "browse/search/search_dlg.h"
#include "media/disk/recorder_index.h"
#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/browse/backup/backup_fixture.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

void Click(xcb_window_t window, const QPoint& at, int button = kLeftButton) {
    ASSERT_TRUE(ClickAt(window, at, 1, button));
}

template <typename Page>
QPoint ControlAt(int id) {
    const QPoint at = PageControlAt<Page>(id);
    EXPECT_FALSE(at.isNull()) << id;
    return at;
}

void Answer(const QString& script, const QString& line) {
    ASSERT_TRUE(AppendAnswer(script, line));
}

QByteArray Utf16(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString Cell(const QString& text, int width) {
    return text + QString(std::max<qsizetype>(0, width - text.size()), u' ') + u'\t';
}

struct LogLine {
    const char* time;
    const char* type;
    const char* option;
};

// The export of the rows, numbered from 1, in English.
QByteArray ExpectedExport(const std::vector<LogLine>& lines) {
    QString text = Cell("No.", 4) + Cell("Record time", 20) + Cell("Content", 20) +
                   Cell("Option", 20) + "\r\n" + QString(73, u'=') + "\r\n";
    int n = 0;
    for (const LogLine& l : lines)
        text += Cell(QString::number(++n), 4) + Cell(l.time, 20) + Cell(l.type, 20) +
                Cell(l.option, 20) + "\r\n";
    return Utf16(text);
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(PlayerClearAndLog, EmptyAskedRefusedConfirmedAndTheLogSearchedAndExported) {
    g_language = 1;
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    const std::string rec = folder.File("REC").toStdString();
    const std::string rec2 = folder.File("REC2").toStdString();
    // Log times in this year, so that the page's default range holds them.
    const std::uint32_t yearStart =
        std::uint32_t(QDateTime(QDate(QDate::currentDate().year(), 1, 1), QTime(0, 0), Qt::UTC)
                          .toSecsSinceEpoch());
    const QString day = QStringLiteral("%1-01-01 00:").arg(QDate::currentDate().year());
    fs::create_directories(rec);
    fs::create_directories(rec2);
    {
        fixtures::RecorderDiskSpec a;
        a.recordings = {backuptest::Recording(0, 1, yearStart + 10, "B1", 10, false),
                        backuptest::Recording(1, 2, yearStart + 70, "B1", 10, false)};
        a.logRecords = {fixtures::MakeLogRecord(0x10, yearStart + 5, "Channel1"),
                        fixtures::MakeLogRecord(0x00, yearStart + 65, "Channel2"),
                        fixtures::MakeLogRecord(0x30, yearStart + 125, "Channel3"),
                        fixtures::MakeLogRecord(0x02, yearStart + 185, "Channel1")};
        fixtures::WriteRecorderDisk(rec, a);
        fixtures::RecorderDiskSpec b;
        b.recordings = {backuptest::Recording(0, 3, yearStart + 40, "B2", 10, false)};
        fixtures::WriteRecorderDisk(rec2, b);
    }
    const auto recBefore = DiskBytes(rec), rec2Before = DiskBytes(rec2);

    // The player in English, as the expected texts are.
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    Answer(script, "no");
    XServer x;
    PlayerProcess player(
        folder, InstanceName("clearlog"), 1080,
        PromptEnvironment(script, log)
            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec + ":" + rec2));
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    Screen screen;
    ASSERT_TRUE(WaitForTabRow(screen, window, kPatience));
    auto Prompts = [&](int n) {
        return WaitUntil([&] { return LogLines(log).size() >= n; }, kPatience);
    };

    // Empty, answered no: the question names both disks, nothing changes.
    const QPoint empty = ControlAt<CSearchDlg>(CSearchDlg::kIdEmpty);
    Click(window, TabCentre(kPageSearch));
    Click(window, empty);
    ASSERT_TRUE(Prompts(1));
    const QString question = LogLines(log).at(0);
    EXPECT_TRUE(question.startsWith("message\t")) << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromStdString(rec) + " (folder on"))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromStdString(rec2) + " (folder on"));
    EXPECT_TRUE(question.endsWith("\tno"));
    EXPECT_EQ(DiskBytes(rec), recBefore);
    EXPECT_EQ(DiskBytes(rec2), rec2Before);

    // Empty, answered yes: both disks cleared, then a search finds nothing.
    Answer(script, "yes");
    Answer(script, "ok");
    Click(window, empty);
    ASSERT_TRUE(Prompts(3));
    EXPECT_TRUE(LogLines(log).at(2).contains(GetLangText("MessageFormatFinish")))
        << LogLines(log).at(2).toStdString();
    for (const auto* before : {&recBefore, &rec2Before}) {
        for (const auto& [path, bytes] : *before) {
            const QByteArray now = FileBytes(QString::fromStdString(path));
            const std::string name = fs::path(path).filename().string();
            if (name.rfind("zeb", 0) == 0) {
                ASSERT_EQ(now.size(), bytes.size()) << path;
                EXPECT_EQ(now.left(68), QByteArray(68, 0)) << path;
                EXPECT_EQ(now.mid(68), bytes.mid(68)) << path;
            } else if (name.rfind("index", 0) == 0) {
                FilePtr f(std::fopen(path.c_str(), "rb"));
                EXPECT_EQ(index_verify_file(f.get()), 1) << path;
                EXPECT_NE(now, bytes) << path;
            } else {
                EXPECT_EQ(now, bytes) << path;
            }
        }
    }
    Answer(script, "ok");
    Click(window, ControlAt<CSearchDlg>(CSearchDlg::kIdSearch));
    ASSERT_TRUE(Prompts(4));
    EXPECT_TRUE(LogLines(log).at(3).contains(GetLangText("messagenofile")))
        << LogLines(log).at(3).toStdString();

    // The log page with an empty path box: REC's log, newest first, exported.
    const QString all = folder.File("all.txt"), alarms = folder.File("alarms.txt");
    Answer(script, "path " + all);
    Answer(script, "ok");
    // The search reads the log beside the window: Export once its rows are shown.
    const QRect logList = PageControlRect<CLogDlg>(CLogDlg::kIdList);
    auto SearchShowsNewRows = [&] {
        const QImage before = screen.Grab(window, logList);
        Click(window, ControlAt<CLogDlg>(CLogDlg::kIdSearch));
        EXPECT_TRUE(
            WaitUntil([&] { return DifferentPixels(screen.Grab(window, logList), before) > 200; },
                      kPatience));
    };
    ASSERT_TRUE(ShowPage(screen, window, kPageLog, kPatience));
    SearchShowsNewRows();
    Click(window, ControlAt<CLogDlg>(CLogDlg::kIdExport));
    ASSERT_TRUE(Prompts(6));
    EXPECT_TRUE(LogLines(log).at(5).contains(GetLangText("MessageBoxExportLogOK")))
        << LogLines(log).at(5).toStdString();
    const QByteArray t4 = (day + "03:05 ").toLatin1(), t3 = (day + "02:05 ").toLatin1(),
                     t2 = (day + "01:05 ").toLatin1(), t1 = (day + "00:05 ").toLatin1();
    EXPECT_EQ(FileBytes(all), ExpectedExport({{t4, "MTD. Begin", "Channel1"},
                                              {t3, "Video Loss", "Channel3"},
                                              {t2, "Input Begin", "Channel2"},
                                              {t1, "Startup", "Channel1"}}));

    // "Alarm" chosen with the wheel over the type box: only the alarms.
    Answer(script, "path " + alarms);
    Answer(script, "ok");
    Click(window, ControlAt<CLogDlg>(CLogDlg::kIdTypeCombo), kWheelDown);
    SearchShowsNewRows();
    Click(window, ControlAt<CLogDlg>(CLogDlg::kIdExport));
    ASSERT_TRUE(Prompts(8));
    EXPECT_EQ(FileBytes(alarms),
              ExpectedExport({{t4, "MTD. Begin", "Channel1"}, {t2, "Input Begin", "Channel2"}}));

    x.Close(window);
    EXPECT_TRUE(player.WaitForExit(kPatience));
}
