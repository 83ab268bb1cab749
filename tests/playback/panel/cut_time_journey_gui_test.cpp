// The cut of a marked range across a recording boundary in play by time, through the real
// korvane-player process: a recorder disk (KORVANE_RECORDER_ROOTS) with two consecutive
// recordings on channel 1 and one over both on channel 2, played by time from the search
// page; the cut button shows the strip, Add Point early in the first recording, play on past
// the boundary, pause, Add Point, then the back-up as recording files and as AVI into a
// folder the answer script gives: one file per recording the range touches, named by the
// part's begin and the recording's place in the list, each holding the frames of the range.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "browse/search/search_dlg.h"
#include "media/container/zr_file.h"
#include "platform/profile_ini.h"
#include "playback/panel/panel_layout.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "shell/time_helpers.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/converter/avi_reader.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 20000;

QStringList Outputs(const QString& folder, const QString& suffix) {
    return QDir(folder).entryList({"*" + suffix}, QDir::Files | QDir::Hidden, QDir::Name);
}

// The second of a name's "YYYYMMDDhhmmss" stamp, read back as the player writes it.
std::uint32_t StampSeconds(const QString& stamp) {
    SYSTEMTIME t{};
    t.wYear = WORD(stamp.mid(0, 4).toInt());
    t.wMonth = WORD(stamp.mid(4, 2).toInt());
    t.wDay = WORD(stamp.mid(6, 2).toInt());
    t.wHour = WORD(stamp.mid(8, 2).toInt());
    t.wMinute = WORD(stamp.mid(10, 2).toInt());
    t.wSecond = WORD(stamp.mid(12, 2).toInt());
    return static_cast<std::uint32_t>(SystemTimeToSeconds(t, nullptr));
}

struct Part {
    DWORD start = 0;
    DWORD videoFrames = 0;
};

Part ReadPart(const QString& path) {
    Part part;
    MediaFileHandle* h = ZR_FileOpen(path.toStdWString().c_str(), 0, kZrFileRead);
    EXPECT_NE(h, nullptr) << path.toStdString();
    if (!h) return part;
    part.start = ZR_FileGetStartTime(h);
    part.videoFrames = ZR_FileGetVideoFrameCount(h);
    ZR_FileClose(h);
    return part;
}

}  // namespace

TEST(CutTimeJourney, MarkARangeAcrossARecordingBoundaryInPlayByTimeAndBackItUp) {
    g_language = 1;  // the player's texts below are its English ones
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();

    // Inside the search page's default range (the year's start to now): channel 1 plays A
    // (20 s) and then B (30 s), channel 2 one recording over both; key frames every 2 s.
    const std::uint32_t yearStart =
        std::uint32_t(QDateTime(QDate(QDate::currentDate().year(), 1, 1), QTime(0, 0), Qt::UTC)
                          .toSecsSinceEpoch());
    const std::uint32_t aStart = yearStart + 10, bStart = aStart + 20;
    const std::string rec = folder.File("REC").toStdString();
    fs::create_directories(rec);
    fixtures::RecorderDiskSpec disk;
    disk.recordings = {backuptest::Recording(0, 1, aStart, "B1", 500),
                       backuptest::Recording(1, 1, bStart, "B1", 750),
                       backuptest::Recording(2, 2, aStart, "B1", 1250)};
    for (fixtures::DiskRecording& r : disk.recordings) {
        r.flags = 0x08;  // manual, as the page's checks search
        r.spec.keyInterval = 50;
        // The pictures carry their frame number on the common time line (B's from 500 on),
        // so that how far play has gone is read from the screen.
        r.spec.frameCounter = true;
        r.spec.firstCounter = static_cast<int>(r.spec.startTime - aStart) * 25;
    }
    fixtures::WriteRecorderDisk(rec, disk);

    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    const QString out = folder.File("cuts");
    QDir().mkpath(out);
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));

    XServer x;
    PlayerProcess player(folder, InstanceName("cuttimejourney"), 1080,
                         PromptEnvironment(script, log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec));
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    Screen screen;
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience))
        << "the search page is shown";

    // Play by time from the search page: the player page comes up with the group playing.
    ASSERT_TRUE(ClickAt(window, TabCentre(kPageSearch)));
    ASSERT_TRUE(ClickAt(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    QRect grown;
    ASSERT_TRUE(WaitForSteadyGeometry(screen, window, grown, kPatience, 800));
    const QSize size = grown.size();

    // The cut button shows the strip; the begin mark early in A.
    ASSERT_TRUE(ShowCutStrip(screen, window, size, kPatience)) << "the strip is shown";
    auto StripMenu = [&](const QStringList& keys) {
        return StripMenuKeys(x, player.Pid(), window, size, keys, kPatience);
    };
    ASSERT_TRUE(StripMenu({"Down", "Return"}));  // Add Point: the begin mark
    // Play on past the boundary five seconds into B (A has 20 s), then pause and set the end
    // mark: the range is what this play covers.
    const QRect panes = VideoIn(size, true).adjusted(4, 4, -4, -4);
    std::vector<int> shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shown = ReadPaneCounters(screen.Grab(window, panes), 2);
            return *std::max_element(shown.begin(), shown.end()) >= 25 * 25;
        },
        kLoadedPatienceMs))
        << NumbersText(shown);
    ASSERT_TRUE(ClickAt(window, ControlIn(size, kIdPause, true).center()));
    ASSERT_TRUE(WaitForStill(screen, window, VideoIn(size, true), kPatience)) << "paused";
    ASSERT_TRUE(StripMenu({"Down", "Return"}));  // Add Point: the end mark
    screen.Save(window, "cut_time_strip");

    // Back up as recording files, then as AVI; each time the folder, then the finished message.
    ASSERT_TRUE(AppendAnswer(script, "path " + out));
    ASSERT_TRUE(AppendAnswer(script, "ok"));
    ASSERT_TRUE(StripMenu({"Down", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return Outputs(out, ".qbv").size() == 3; }, kPatience))
        << Outputs(out, "").join(' ').toStdString() << LogLines(log).join('\n').toStdString();
    ASSERT_TRUE(AppendAnswer(script, "path " + out));
    ASSERT_TRUE(AppendAnswer(script, "ok"));
    ASSERT_TRUE(StripMenu({"Down", "Down", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return Outputs(out, ".avi").size() == 3; }, kPatience))
        << Outputs(out, "").join(' ').toStdString() << LogLines(log).join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 4; }, kPatience));
    const QStringList lines = LogLines(log);
    for (int n : {1, 3})
        EXPECT_TRUE(lines[n].startsWith("message\t") &&
                    lines[n].contains(GetLangText("MessageFileComplete")))
            << lines[n].toStdString();

    // Names: bus, channel, the part's begin second, the recording's place in the list (channel
    // 1's A and B, then channel 2's). A's part and channel 2's begin at the begin mark, B's at
    // B's own start.
    const QStringList qbv = Outputs(out, ".qbv");
    QStringList parts;
    for (const QString& name : qbv) parts << name.section(u'_', 0, 1) + "_" + name.section(u'_', 3);
    EXPECT_EQ(parts, (QStringList{"B1_CH1_0.qbv", "B1_CH1_1.qbv", "B1_CH2_2.qbv"}))
        << qbv.join(' ').toStdString();
    const std::uint32_t begin = StampSeconds(qbv[0].section(u'_', 2, 2));
    EXPECT_GE(begin, aStart);
    EXPECT_LT(begin, bStart) << "the begin mark lies in A";
    EXPECT_EQ(StampSeconds(qbv[1].section(u'_', 2, 2)), bStart);
    EXPECT_EQ(StampSeconds(qbv[2].section(u'_', 2, 2)), begin);

    // A's part: from the key frame at or before the begin to A's last frame; B's: from its
    // first frame on; channel 2's: from the same key frame across the boundary.
    const std::uint32_t key = aStart + (begin - aStart) / 2 * 2;
    const Part a = ReadPart(out + "/" + qbv[0]);
    const Part b = ReadPart(out + "/" + qbv[1]);
    const Part c2 = ReadPart(out + "/" + qbv[2]);
    EXPECT_EQ(a.start, key);
    EXPECT_EQ(a.videoFrames, 500 - (key - aStart) * 25);
    EXPECT_EQ(b.start, bStart);
    EXPECT_GT(b.videoFrames, 0u);
    EXPECT_LT(b.videoFrames, 750u);
    EXPECT_EQ(c2.start, key);
    EXPECT_EQ(c2.videoFrames, a.videoFrames + b.videoFrames) << "the range over both, on one clock";

    // The AVI files hold the same pictures, each beginning on a key frame.
    const QStringList avi = Outputs(out, ".avi");
    ASSERT_EQ(avi.size(), 3);
    const DWORD frames[] = {a.videoFrames, b.videoFrames, c2.videoFrames};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(avi[i].chopped(4), qbv[i].chopped(4));
        testavi::Avi read = testavi::ReadAvi((out + "/" + avi[i]).toStdString());
        const testavi::Stream* video = read.Find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr) << i;
        EXPECT_EQ(video->packets.size(), frames[i]) << i;
        EXPECT_TRUE(video->keys.front()) << i;
    }

    x.Close(window);
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid()).empty(); }, kPatience));
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
}
