// The event page through the real korvane-player process, on a fixture recorder disk with
// event files and recordings around the events: Search lists the events of the range, a type
// chosen in the combo lists only its events, Play shows the recordings around them on the
// player page, a double-click on a row plays again, and 65536 seconds before gives the
// "Msg_TimeRange" box. Clicks and keys go through xdotool at the places the page's layout
// gives; the screen is read from the X server.
#include <gtest/gtest.h>

#include <QDateTime>
#include <ctime>
#include <filesystem>

#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recorder_disk_builder.h"

using namespace player_test;

namespace {

namespace fs = std::filesystem;

constexpr int kPatience = 20000;

// The event page's controls in the window, by its layout.
struct EventPage {
    QRect page;
    EventPage(Screen& screen, xcb_window_t window) : page(PageArea(screen.Size(window))) {}
    QPoint At(int x, int y) const { return page.topLeft() + QPoint(x, y); }
    QPoint TypeCombo() const { return At(110 + 60, 65 + 12); }
    QPoint Before() const { return At(340 + 35, 61 + 12); }
    QPoint Play() const { return At(page.width() - 20 - 45, 95 + 14); }
    QPoint Search() const { return At(page.width() - 20 - 90 - 20 - 45, 95 + 14); }
    // The list's rows below its header (28 pixels), down to 40 above the page's bottom.
    QRect Rows() const {
        return QRect(At(22, 143 + 28), At(page.width() - 24, page.height() - 42));
    }
    QPoint FirstRow() const { return At(200, 143 + 28 + 8); }
};

int ListedRows(Screen& screen, xcb_window_t window) {
    return TextLines(screen.Grab(window), EventPage(screen, window).Rows());
}

// A recorder disk with two channels recorded over [t, t + 60) and two events in it: "door"
// at t + 5 (ended at t + 7) and "speed" at t + 20 (ended at t + 22).
void WriteEventDisk(const std::string& root, std::uint32_t t) {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = 3;
    for (int c = 0; c < 2; ++c) {
        fixtures::DiskRecording r;
        r.fileNo = static_cast<std::uint32_t>(c);
        r.channel = static_cast<std::uint8_t>(c + 1);
        r.spec.width = 176;
        r.spec.height = 144;
        r.spec.fps = 5;
        r.spec.keyInterval = 5;
        r.spec.startTime = t;
        r.spec.videoFrames = 60 * 5;
        spec.recordings.push_back(r);
    }
    spec.writeEvents = true;
    spec.events.names = {"door", "speed"};
    spec.events.records = {
        {t + 5, 1u << 2, 0}, {t + 7, 1u << 3, 0}, {t + 20, 1u << 4, 0}, {t + 22, 1u << 5, 0}};
    fs::create_directories(root);
    fixtures::WriteRecorderDisk(root, spec);
}

bool IsTextOf(const QString& text, const char* key, const QString& languageIni) {
    g_languageIniPath = languageIni;
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        if (GetLangText(key) == text) return true;
    }
    return false;
}

}  // namespace

TEST(EventJourney, SearchByTypePlayDoubleClickAndRefuseTheSeconds) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    fixtures::TempFolder base;
    const std::string disk = base.File("CARD");
    // The page's range runs from the first of the year to now: the events lie an hour back
    // (recorder times are the pickers' times as stored).
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime yearStart(QDate(now.date().year(), 1, 1), QTime(0, 0));
    const std::uint32_t t = static_cast<std::uint32_t>(std::max<qint64>(
        QDateTime(now.addSecs(-3600).date(), now.addSecs(-3600).time(), Qt::UTC).toSecsSinceEpoch(),
        QDateTime(yearStart.date(), yearStart.time(), Qt::UTC).toSecsSinceEpoch() + 1));
    WriteEventDisk(disk, t);

    platform::ProfileFile settings;
    settings.SetValue("XML", "PreTime", "1");
    settings.SetValue("XML", "PostTime", "1");
    ASSERT_TRUE(settings.Save(folder.File("Vevavuviz.dat")));
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    ASSERT_TRUE(AppendAnswer(script, "ok"));

    XServer x;
    PlayerProcess player(folder, InstanceName("events"), 1080,
                         PromptEnvironment(script, log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk));
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    xcb_window_t window = *found;
    Screen screen;
    ASSERT_TRUE(WaitUntil([&] { return screen.Size(window).width() == 760; }, kPatience));
    ASSERT_TRUE(WaitForTabRow(screen, window, kPatience));
    auto rows = [&] { return ListedRows(screen, window); };
    auto page = [&] { return EventPage(screen, window); };

    // Search: both events, one row each.
    ASSERT_TRUE(ShowPage(screen, window, kPageEvent, kPatience));
    ASSERT_EQ(rows(), 0);
    ASSERT_TRUE(ClickAt(window, page().Search()));
    ASSERT_TRUE(WaitUntil([&] { return rows() == 2; }, kPatience)) << rows() << " rows";

    // The type "speed" (All, door, speed) lists its event alone.
    ASSERT_TRUE(ClickAt(window, page().TypeCombo()));
    ASSERT_TRUE(KeysToPopup(x, player.Pid(), {"Down", "Down", "Return"}, kPatience));
    ASSERT_TRUE(ClickAt(window, page().Search()));
    ASSERT_TRUE(WaitUntil([&] { return rows() == 1; }, kPatience)) << rows() << " rows";
    screen.Save(window, "event_journey");

    // Play: the player page comes up with the recordings around the event playing.
    ASSERT_TRUE(ClickAt(window, page().Play()));
    ASSERT_TRUE(WaitUntil([&] { return Playing(screen, window); }, kPatience)) << "Play plays";
    screen.Save(window, "event_journey_play");
    // The segment is 4 s long; once it has ended, the pictures stand still.
    ASSERT_TRUE(WaitUntil([&] { return !Playing(screen, window); }, kPatience)) << "play ends";

    // A double-click on the row plays the event again.
    ASSERT_TRUE(ShowPage(screen, window, kPageEvent, kPatience));
    screen.Save(window, "event_journey_after");
    ASSERT_EQ(rows(), 1);
    ASSERT_TRUE(ClickAt(window, page().FirstRow(), 2));
    ASSERT_TRUE(WaitUntil([&] { return Playing(screen, window); }, kPatience))
        << "the double-click plays";

    // 65536 seconds before: "Msg_TimeRange", nothing played.
    ASSERT_TRUE(WaitUntil([&] { return !Playing(screen, window); }, kPatience));
    ASSERT_TRUE(ShowPage(screen, window, kPageEvent, kPatience));
    ASSERT_TRUE(ClickAt(window, page().Before()));
    ASSERT_TRUE(Keys({"ctrl+a"}));
    ASSERT_TRUE(Type("65536"));
    ASSERT_TRUE(ClickAt(window, page().Play()));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 1; }, kPatience));
    const QStringList fields = LogLines(log)[0].split(u'\t');
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields[0], "message");
    EXPECT_TRUE(IsTextOf(fields[2], "Msg_TimeRange", folder.File("Language.ini")))
        << fields[2].toStdString();
    // That nothing else comes up is looked at half a second on.
    QTest::qWait(500);
    EXPECT_EQ(rows(), 1) << "the event page stays in front";

    x.Close(window);
    EXPECT_TRUE(player.WaitForExit(kPatience));
}
