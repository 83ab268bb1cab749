// Full screen in the real korvane-player process, on two screens: the screen the tests run on
// (1920 x 1080) and a 1366 x 768 screen of a second X server. Eight channels play by time in
// the nine-pane grid; the player's Screen button makes the window the screen, and the pictures,
// read from the screen, cover the video area at 9 and 4 panes and in one pane's full view,
// where the aspect chosen (4:3) is kept; Escape brings back the window as it was.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <cmath>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/own_x_server.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kChannels = 8;

class FullScreenJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        WriteSideBySideDisk(disk_.path(), kChannels, 60, 10);
    }

    // The journey on the screen `display` names (empty: this test's own), of that size.
    void Journey(const QString& display, const QSize& screenSize);

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

// The box of a pane's picture within `cell` of the grab, or empty.
QRect PictureIn(const QImage& shot, const QRect& cell) {
    const QRect box = LitBox(shot.copy(cell));
    return box.isEmpty() ? box : box.translated(cell.topLeft());
}

void FullScreenJourney::Journey(const QString& display, const QSize& screenSize) {
    UseDisplay use(display);
    const QByteArray name = display.toLatin1();
    XServer x(display.isEmpty() ? nullptr : name.constData());
    Screen screen(display.isEmpty() ? nullptr : name.constData());
    const QString tag = QStringLiteral("%1x%2").arg(screenSize.width()).arg(screenSize.height());
    PlayerProcess player(
        folder_, InstanceName(qPrintable("full-screen-" + tag)), screenSize.height(),
        {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path()), "SDL_AUDIODRIVER=dummy",
         "DISPLAY=" + QString::fromLatin1(qgetenv("DISPLAY"))});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    xcb_window_t window = *found;
    // Full screen and back change the window's kind, for which Qt makes a new X window: the
    // player's window of that geometry, once shown.
    auto windowAt = [&](const QRect& geometry) {
        return WaitUntil(
            [&] {
                for (xcb_window_t w : x.WindowsOf(player.Pid()))
                    if (screen.Geometry(w) == geometry) {
                        window = w;
                        return true;
                    }
                return false;
            },
            kPatience);
    };
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto control = [&](int id) { return ControlIn(screen.Geometry(window).size(), id); };

    // Play by time over the default range: eight channels in the nine-pane grid.
    const QImage emptyList = screen.Grab(window, list);
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, list), emptyList) > 2000; }, kPatience));
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    auto playingPanes = [&](const QRect& video, int side) {
        const std::vector<int> numbers = ReadPaneCounters(screen.Grab(window, video), side);
        return static_cast<int>(
            std::count_if(numbers.begin(), numbers.end(), [](int n) { return n >= 0; }));
    };
    // The window grows to the pictures' size first.
    ASSERT_TRUE(WaitUntil(
        [&] { return playingPanes(VideoIn(screen.Geometry(window).size()), 3) == kChannels; },
        kPatience));
    QRect normal;
    ASSERT_TRUE(WaitForSteadyGeometry(screen, window, normal, kPatience));

    // Full screen: the window is the screen; the video area all of it above the bar.
    ASSERT_TRUE(ClickAt(window, control(kIdScreen).center()));
    ASSERT_TRUE(windowAt(QRect(QPoint(0, 0), screenSize)))
        << "the window is " << screen.Geometry(window).width() << "x"
        << screen.Geometry(window).height();
    ASSERT_TRUE(RestPointer(window));
    const QRect video(0, 0, screenSize.width(), screenSize.height() - 90);
    // The panel's controls now lie where it lays them out over the whole screen.
    auto screenControl = [&](int id) {
        return PanelControlRects(screenSize.width(), screenSize.height(), false).at(id);
    };
    // Each pane's picture fills its pane of the side x side grid (automatic aspect: fill).
    auto panesFill = [&](int side, int expected, const QString& shotName) {
        QImage shot;
        const bool shown = WaitUntil(
            [&] {
                if (playingPanes(video, side) < expected) return false;
                shot = screen.Grab(window, video);
                return !shot.isNull();
            },
            kPatience);
        screen.Save(window, "full-screen-" + tag + "-" + shotName);
        if (!shown)
            return ::testing::AssertionFailure() << "panes playing: " << playingPanes(video, side);
        const int paneW = (video.width() - 4 * side - 4) / side;
        const int paneH = (video.height() - 4 * side - 4) / side;
        int full = 0;
        for (int i = 0; i < side * side; ++i) {
            const QRect pane(4 + (i % side) * (paneW + 4), 4 + (i / side) * (paneH + 4), paneW,
                             paneH);
            const QRect picture = PictureIn(shot, pane.adjusted(1, 1, -1, -1));
            // An empty pane (the ninth) shows at most a line of its frame.
            if (picture.width() < paneW / 2 || picture.height() < paneH / 2) continue;
            if (std::abs(picture.width() - paneW) > 6 || std::abs(picture.height() - paneH) > 6)
                return ::testing::AssertionFailure()
                       << "pane " << i << " shows " << picture.width() << "x" << picture.height()
                       << " of its " << paneW << "x" << paneH;
            ++full;
        }
        if (full < expected) return ::testing::AssertionFailure() << full << " full panes";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(panesFill(3, kChannels, "9"));

    // Four panes, from the window-count button's menu.
    ASSERT_TRUE(click(screenControl(kIdWindowCount).center()));
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid(), 20).size() > 1; }, kPatience));
    ASSERT_TRUE(Keys({"Down", "Return"}));
    EXPECT_TRUE(panesFill(2, 4, "4"));

    // The aspect 4:3, then one pane in full view by a double-click: the picture 4:3 in the
    // middle of the whole video area.
    ASSERT_TRUE(click(screenControl(kIdAspect).center()));
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid(), 20).size() > 1; }, kPatience));
    ASSERT_TRUE(Keys({"Down", "Return"}));
    ASSERT_TRUE(ClickAndRest(window, QPoint(video.width() / 4, video.height() / 4), 2));
    QRect picture;
    const QRect one = video.adjusted(2, 2, -2, -2);
    ASSERT_TRUE(WaitUntil(
        [&] {
            picture = PictureIn(screen.Grab(window), one);
            return picture.width() > video.width() / 2 && picture.height() > video.height() / 2;
        },
        kPatience))
        << picture.width() << "x" << picture.height();
    screen.Save(window, "full-screen-" + tag + "-1");
    EXPECT_NEAR(picture.width() * 3.0 / (picture.height() * 4.0), 1.0, 0.02)
        << picture.width() << "x" << picture.height();
    EXPECT_GE(std::max(picture.width() + 8, picture.height() * 4 / 3 + 8),
              std::min(one.width(), one.height() * 4 / 3))
        << "the picture as large as the area lets a 4:3 picture be";
    EXPECT_NEAR(picture.center().x(), one.center().x(), 4);
    EXPECT_NEAR(picture.center().y(), one.center().y(), 4);

    // Escape: the window as it was.
    ASSERT_TRUE(Keys({"Escape"}));
    ASSERT_TRUE(windowAt(normal)) << screen.Geometry(window).x() << ","
                                  << screen.Geometry(window).y() << " "
                                  << screen.Geometry(window).width() << "x"
                                  << screen.Geometry(window).height();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return PictureIn(screen.Grab(window), VideoIn(normal.size())).width() >
                   VideoIn(normal.size()).width() / 2;
        },
        kPatience))
        << "the full view plays on in the window";
}

TEST_F(FullScreenJourney, PicturesCoverTheScreenAndEscapeBringsTheWindowBack) {
    {
        const QSize own = QGuiApplication::primaryScreen()->geometry().size();
        SCOPED_TRACE("the tests' own screen");
        Journey({}, own);
    }
    OwnXServer small(1366, 768);
    ASSERT_TRUE(small.Ready()) << "no second X server";
    SCOPED_TRACE("1366 x 768");
    Journey(small.Name(), QSize(1366, 768));
}

}  // namespace
