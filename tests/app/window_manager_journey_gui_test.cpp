// The real korvane-player under a window manager (openbox on an X server of the test's own,
// driven by wmctrl), on a 1920 x 1080 and a 1024 x 768 screen. Four channels play by time and
// the window grows to their size; then the window manager resizes it to 1024 x 768, maximises
// it and puts it in full screen. After each, read from the screen: the grid's pictures fill
// the panes of the new video area, and every page (Recordings, Playback, Log, Local folder,
// Events) reaches the window's right and bottom edges, no black left of or below it, with its
// right-aligned controls at the right edge.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/own_x_server.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kChannels = 4;
const QRgb kBackground = qRgb(68, 69, 71);  // the pages' own

// wmctrl's answer, empty when it failed.
QString Wmctrl(const QStringList& arguments) {
    QProcess wmctrl;
    wmctrl.start("wmctrl", arguments);
    if (!wmctrl.waitForFinished(10000) || wmctrl.exitCode() != 0) return {};
    const QString said = QString::fromUtf8(wmctrl.readAllStandardOutput());
    return said.isEmpty() ? QStringLiteral(" ") : said;
}

// openbox on the display DISPLAY names, ready once wmctrl finds it.
class WindowManager {
  public:
    WindowManager() {
        process_.start("openbox", {"--sm-disable"});
        ready_ = process_.waitForStarted(kPatience) &&
                 WaitUntil([] { return Wmctrl({"-m"}).contains("Openbox"); }, kPatience);
    }
    ~WindowManager() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool Ready() const { return ready_; }

  private:
    QProcess process_;
    bool ready_ = false;
};

// The player's own window (the window manager puts a frame of its own around it), by
// wmctrl's list of the managed windows with their processes.
std::optional<xcb_window_t> ManagedWindowOf(qint64 pid) {
    for (const QString& line : Wmctrl({"-l", "-p"}).split('\n')) {
        const QStringList words = line.simplified().split(' ');
        if (words.size() < 3 || words[2].toLongLong() != pid) continue;
        bool ok = false;
        const xcb_window_t window = words[0].toUInt(&ok, 16);
        if (ok) return window;
    }
    return std::nullopt;
}

// The window's pixels as the screen shows them, where the window manager has put it.
class ManagedScreen {
  public:
    explicit ManagedScreen(const QString& display)
        : name_(display.toLatin1()), connection_(xcb_connect(name_.constData(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~ManagedScreen() { xcb_disconnect(connection_); }
    ManagedScreen(const ManagedScreen&) = delete;
    ManagedScreen& operator=(const ManagedScreen&) = delete;

    // On the screen, not in its frame.
    QRect Geometry(xcb_window_t window) {
        xcb_get_geometry_reply_t* size =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect rect;
        if (size && origin) rect = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
        free(size);
        free(origin);
        return rect;
    }
    QImage Grab(xcb_window_t window) {
        const QRect rect = Geometry(window);
        QImage image;
        if (rect.isEmpty()) return image;
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                              rect.x(), rect.y(), rect.width(), rect.height(), ~0u),
                                nullptr);
        if (reply && reply->depth == 24 &&
            xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4)
            image =
                QImage(xcb_get_image_data(reply), rect.width(), rect.height(), QImage::Format_RGB32)
                    .copy();
        free(reply);
        return image;
    }
    void Save(const QImage& shown, const QString& name) {
        const QString folder = qEnvironmentVariable("KORVANE_SHOT_DIR");
        if (!folder.isEmpty()) shown.save(folder + "/" + name + ".png");
    }

  private:
    QByteArray name_;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

bool Black(QRgb pixel) {
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 12;
}

// How the shown page covers its area (`area`, the window below the tab row but for the room
// the window's layout keeps at its right and bottom): the share of black pixels in its right
// and bottom bands, and how far its controls reach.
struct PageReach {
    double blackRight = 1, blackBottom = 1;
    int right = -1;   // the right-most column with a control in the page's top rows
    int bottom = -1;  // the lowest row with a control
};

PageReach ReachOf(const QImage& shot, const QRect& area, int topRows) {
    PageReach reach;
    auto blackShare = [&](const QRect& band) {
        int black = 0, all = 0;
        for (int y = band.top(); y <= band.bottom(); y += 2)
            for (int x = band.left(); x <= band.right(); x += 2, ++all)
                black += Black(shot.pixel(x, y));
        return all ? double(black) / all : 1.0;
    };
    reach.blackRight = blackShare(QRect(area.right() - 20, area.top() + 4, 16, topRows));
    reach.blackBottom = blackShare(QRect(area.left() + 4, area.bottom() - 5, area.width() - 8, 4));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (pixel == kBackground || Black(pixel)) continue;
            if (y < area.top() + topRows) reach.right = std::max(reach.right, x);
            reach.bottom = std::max(reach.bottom, y);
        }
    return reach;
}

class WindowManagerJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        // Long enough to play on through both screens' journeys, so that every pane the
        // journey measures shows pictures the renderer fitted to the pane's new size.
        WriteSideBySideDisk(disk_.path(), kChannels, 300, 10);
    }
    void Journey(const QSize& screenSize);

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

void WindowManagerJourney::Journey(const QSize& screenSize) {
    OwnXServer server(screenSize.width(), screenSize.height());
    ASSERT_TRUE(server.Ready()) << "no X server of the test's own";
    UseDisplay use(server.Name());
    WindowManager openbox;
    ASSERT_TRUE(openbox.Ready()) << "openbox did not start";
    const QString tag = QStringLiteral("%1x%2").arg(screenSize.width()).arg(screenSize.height());
    PlayerProcess player(folder_, InstanceName(qPrintable("wm-" + tag)), screenSize.height(),
                         {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path()),
                          "SDL_AUDIODRIVER=dummy", "DISPLAY=" + server.Name()});
    std::optional<xcb_window_t> found;
    ASSERT_TRUE(
        WaitUntil([&] { return (found = ManagedWindowOf(player.Pid())).has_value(); }, kPatience));
    const xcb_window_t window = *found;
    const QString id = QStringLiteral("0x%1").arg(window, 0, 16);
    ManagedScreen screen(server.Name());
    auto size = [&] { return screen.Geometry(window).size(); };

    // Play by time: the window grows to the pictures and keeps its page area down to 30 pixels
    // above its bottom, over its whole width.
    const QPoint search = PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ReachOf(screen.Grab(window), QRect(QPoint(0, 32), kPageSize), 120).right > 0;
        },
        kPatience));
    const QImage beforeSearch = screen.Grab(window);
    ASSERT_TRUE(ClickAndRest(window, search));
    ASSERT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window), beforeSearch) > 2000; },
                          kPatience));
    ASSERT_TRUE(ClickAndRest(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    ASSERT_TRUE(WaitUntil([&] { return size().width() == 704; }, kPatience))
        << size().width() << "x" << size().height();
    auto areaOf = [](const QSize& client) {
        return QRect(0, 32, client.width(), client.height() - 32 - 30);
    };

    // The pictures of the four panes of the 2 x 2 grid fill their panes, in the video area of
    // the window as the screen shows it.
    auto panesFill = [&](const QString& shotName) {
        QString problem;
        QImage shot;
        const bool filled = WaitUntil(
            [&] {
                shot = screen.Grab(window);
                if (shot.isNull()) {
                    problem = "the window cannot be read from the screen";
                    return false;
                }
                const QRect area = areaOf(shot.size());
                const QRect video = PanelControlRects(area.width(), area.height(), false)
                                        .at(kIdVideoArea)
                                        .translated(area.topLeft());
                constexpr int side = 2;
                const int paneW = (video.width() - 4 * side - 4) / side;
                const int paneH = (video.height() - 4 * side - 4) / side;
                problem =
                    QStringLiteral("in a window of %1x%2:").arg(shot.width()).arg(shot.height());
                bool all = true;
                for (int i = 0; i < side * side; ++i) {
                    const QRect pane(video.left() + 4 + (i % side) * (paneW + 4),
                                     video.top() + 4 + (i / side) * (paneH + 4), paneW, paneH);
                    const QRect inner = pane.adjusted(2, 2, -2, -2);
                    const QRect picture = LitBox(shot.copy(inner));
                    if (std::abs(picture.width() - inner.width()) <= 6 &&
                        std::abs(picture.height() - inner.height()) <= 6)
                        continue;
                    all = false;
                    problem += QStringLiteral(" pane %1 shows %2x%3 of %4x%5")
                                   .arg(i)
                                   .arg(picture.width())
                                   .arg(picture.height())
                                   .arg(inner.width())
                                   .arg(inner.height());
                }
                return all;
            },
            kPatience);
        screen.Save(shot, "wm-" + tag + "-" + shotName + "-playback");
        return filled ? ::testing::AssertionSuccess()
                      : ::testing::AssertionFailure() << problem.toStdString();
    };
    EXPECT_TRUE(panesFill("grown"));

    // Every page reaches the window's right and bottom edges.
    auto pagesFill = [&](const QString& shotName) {
        const QRect area = areaOf(size());
        struct Page {
            int index;
            const char* name;
            int topRows;  // the rows holding its right-aligned controls
        };
        const Page pages[] = {{kPageSearch, "recordings", 120},
                              {kPageLog, "log", 60},
                              {kPageLocalDir, "local-folder", 90},
                              {kPageEvent, "events", 120},
                              {kPagePlayer, "playback", 0}};
        // The panel's buttons along the bottom, the open button at the right end.
        const QRect bar(area.left(), area.bottom() - 45, area.width(), 46);
        auto barReaches = [&](const QImage& shot) {
            const PageReach reach = ReachOf(shot, bar, 46);
            return reach.right >= area.right() - 60 && reach.bottom >= area.bottom() - 10;
        };
        for (const Page& page : pages) {
            SCOPED_TRACE(page.name);
            QImage before = screen.Grab(window);
            ASSERT_TRUE(ClickAndRest(window, TabCentre(page.index)));
            QImage shot;
            // The player's pictures keep moving: its page is there once its bar is.
            const bool player = page.index == kPagePlayer;
            const bool shown = WaitUntil(
                [&] {
                    if (player) {
                        shot = screen.Grab(window);
                        return DifferentPixels(shot, before) > 0 && barReaches(shot);
                    }
                    return HoldsFor([&] { return screen.Grab(window); }, shot, 300) &&
                           DifferentPixels(shot, before) > 0;
                },
                kPatience);
            screen.Save(shot, "wm-" + tag + "-" + shotName + "-" + page.name);
            if (player) {
                EXPECT_TRUE(shown)
                    << "the panel's bar does not reach " << area.right() << "," << area.bottom();
                continue;
            }
            ASSERT_TRUE(shown);
            const PageReach reach = ReachOf(shot, area, page.topRows);
            EXPECT_LT(reach.blackRight, 0.05) << "black at the right edge";
            EXPECT_LT(reach.blackBottom, 0.05) << "black along the bottom";
            EXPECT_GE(reach.right, area.right() - 60) << "of " << area.right();
            EXPECT_GE(reach.bottom, area.bottom() - 50) << "of " << area.bottom();
        }
    };

    // A state of the window manager's, once the window has taken it and holds still. A request
    // that comes while the window is still being placed after its growth may be lost: asked
    // again after a while, as a user would.
    auto take = [&](const QStringList& command, const QString& shotName, auto reached) {
        SCOPED_TRACE(shotName.toStdString());
        QElapsedTimer asked;
        auto ask = [&] {
            asked.start();
            return !Wmctrl(QStringList{"-i", "-r", id} + command).isEmpty();
        };
        ASSERT_TRUE(ask());
        QSize now;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (HoldsFor(size, now, 500) && reached(now)) return true;
                if (asked.elapsed() > 5000) ask();
                return false;
            },
            kPatience))
            << now.width() << "x" << now.height();
        EXPECT_TRUE(panesFill(shotName));
        pagesFill(shotName);
    };
    if (screenSize.width() > 1024)
        take({"-e", "0,0,0,1024,768"}, "resized", [](const QSize& s) {
            return std::abs(s.width() - 1024) <= 10 && std::abs(s.height() - 768) <= 40;
        });
    take({"-b", "add,maximized_vert,maximized_horz"}, "maximised", [&](const QSize& s) {
        return s.width() >= screenSize.width() - 10 && s.height() >= screenSize.height() - 60;
    });
    take({"-b", "add,fullscreen"}, "full-screen", [&](const QSize& s) { return s == screenSize; });
}

TEST_F(WindowManagerJourney, EveryPageAndTheGridFollowTheWindowManagersSizes) {
    for (const QSize screenSize : {QSize(1920, 1080), QSize(1024, 768)}) {
        SCOPED_TRACE(screenSize.width());
        Journey(screenSize);
    }
}

}  // namespace
