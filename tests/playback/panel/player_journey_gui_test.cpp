// ctest: realtime
// One journey through the real korvane-player process: a fixture recording opened with the
// open button (the file dialog answered by the answer script), played, paused, stepped, a
// snapshot written, 4 and 9 panes, full screen on and off, and the close with the settings
// saved. The window is driven as a user would, by clicks and keys through xdotool at the
// places the panel's layout gives, and watched through the X server (geometry, pixels).
#include <xcb/xcb.h>

#include <QProcess>
#include <QTextStream>
#include <cstdlib>

#include "playback/panel/panel_layout.h"
#include "tests/app/player_process.h"
#include "tests/playback/workers/play_stage.h"

using namespace player_test;

namespace {

// How long a step of the journey may take on a loaded machine; a passing step returns as soon
// as it is done. The close's own 5 s limit is the program's, not this.
constexpr int kPatience = 20000;

// Where the panel lies in the main window: below the tab row in the window of the layout
// (760 x 738 at screen height 1080, page area 754 x 674 at y 32); once the window has grown to
// a reported video size, below the tab row over the whole width, down to 30 pixels above the
// window's bottom.
constexpr QPoint kPlayerTab(96 + 44, 15);

QRect PanelIn(const QSize& window) {
    if (window == QSize(760, 738)) return QRect(0, 32, 754, 674);
    return QRect(0, 32, window.width(), window.height() - 30 - 32);
}

bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void ClickAt(xcb_window_t window, const QPoint& at) {
    ASSERT_TRUE(Xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()),
                         QString::number(at.y())}));
    QTest::qWait(150);  // the hover look comes first, as with a hand on the mouse
    ASSERT_TRUE(Xdotool({"click", "1"}));
}

QRect ControlIn(const QSize& window, int controlId) {
    const QRect panel = PanelIn(window);
    return PanelControlRects(panel.width(), panel.height(), false)
        .at(controlId)
        .translated(panel.topLeft());
}

// The window's pixels as the X server holds them.
class Screen {
  public:
    Screen() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Screen() { xcb_disconnect(connection_); }

    QRect Geometry(xcb_window_t window) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        QRect rect;
        if (reply) rect = QRect(reply->x, reply->y, reply->width, reply->height);
        free(reply);
        return rect;
    }
    // Read from the root window, as the screen shows it (the window's own contents may be
    // kept by its children).
    QImage Grab(xcb_window_t window, const QRect& rect) {
        const QPoint origin = Geometry(window).topLeft();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, origin.x() + rect.x(),
                          origin.y() + rect.y(), rect.width(), rect.height(), ~0u),
            nullptr);
        QImage image;
        if (reply && reply->depth == 24 &&
            xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4) {
            image =
                QImage(xcb_get_image_data(reply), rect.width(), rect.height(), QImage::Format_RGB32)
                    .copy();
        }
        free(reply);
        return image;
    }
    // How many of the rectangle's pixels are not (nearly) black.
    int LitPixels(xcb_window_t window, const QRect& rect) {
        const QImage image = Grab(window, rect);
        int lit = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60) ++lit;
            }
        }
        return lit;
    }

  private:
    xcb_connection_t* connection_;
};

// How many pixels of two pictures of one size differ (all of them when the sizes differ).
int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return std::max(a.width() * a.height(), 1);
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) different += a.pixel(x, y) != b.pixel(x, y);
    }
    return different;
}

QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void AppendAnswer(const QString& script, const QString& line) {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write((line + "\n").toUtf8());
}

}  // namespace

TEST(PlayerJourney, OpenPlayPauseStepSnapshotPanesFullScreenAndClose) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    // The bitmaps and icons of the buttons beside the player.
    QDir().mkpath(folder.File("Skin"));
    for (const QString& name : QDir(BuildBinDir() + "/Skin").entryList(QDir::Files))
        QFile::copy(BuildBinDir() + "/Skin/" + name, folder.File("Skin/" + name));
    playtest::RecordingShape shape;
    shape.seconds = 20;
    shape.gps = false;
    const RecordingEntry recording = playtest::MakeRecording("journey_rec.qbv", shape);
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    const QString snapshot = folder.File("snap.bmp");
    AppendAnswer(script, "path " + QString::fromStdString(recording.path));

    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("journey"), 1080,
                         {"KORVANE_PROMPT_SCRIPT=" + script, "KORVANE_PROMPT_LOG=" + log});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    xcb_window_t window = *found;
    // Full screen changes the window's flags, which makes Qt give it a new X window.
    auto Current = [&] {
        const std::vector<xcb_window_t> windows = x.WindowsOf(player.Pid());
        if (!windows.empty()) window = windows.front();
        return window;
    };
    const QRect normal = screen.Geometry(window);
    ASSERT_EQ(normal.size(), QSize(760, 738));
    // The first clicks count only once the window has painted its tab row.
    ASSERT_TRUE(
        WaitUntil([&] { return screen.LitPixels(window, QRect(0, 0, normal.width(), 30)) > 100; },
                  kPatience));
    QTest::qWait(500);

    // Clicks at a control's centre in the window as it is now.
    auto Click = [&](int controlId) {
        ClickAt(window, ControlIn(screen.Geometry(window).size(), controlId).center());
    };
    QRect video = ControlIn(normal.size(), kIdVideoArea).adjusted(4, 4, -4, -4);
    const QRect quarter0(video.left() + 8, video.top() + 8, video.width() / 2 - 16,
                         video.height() / 2 - 16);
    ClickAt(window, kPlayerTab);
    ASSERT_FALSE(screen.Grab(window, video).isNull());
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, quarter0) == 0; }, kPatience))
        << "the player page shows an empty grid";

    // Open: the file dialog takes the script's answer and the recording plays in pane 0.
    Click(kIdOpen);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 1; }, kPatience));
    EXPECT_TRUE(LogLines(log)[0].startsWith("open\t"));
    EXPECT_TRUE(LogLines(log)[0].endsWith("path " + QString::fromStdString(recording.path)));
    const bool shown = WaitUntil(
        [&] {
            const QSize now = screen.Geometry(window).size();
            return now != normal.size() &&
                   screen.LitPixels(window, ControlIn(now, kIdVideoArea).adjusted(4, 4, -4, -4)) >
                       1000;
        },
        kPatience);
    ASSERT_TRUE(shown) << "pictures are shown";
    // The window has grown to the picture size the worker reported, and is then centred: the
    // place counts once it holds still.
    QRect grown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            grown = screen.Geometry(window);
            QTest::qWait(500);
            return screen.Geometry(window) == grown;
        },
        kPatience));
    video = ControlIn(grown.size(), kIdVideoArea).adjusted(4, 4, -4, -4);

    // Pause (in the play button's place while playing): once the frame in flight is drawn
    // the picture stays for two seconds; Play moves it on; paused again, a step.
    Click(kIdPause);
    QImage paused;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage before = screen.Grab(window, video);
            QTest::qWait(300);
            paused = screen.Grab(window, video);
            return !paused.isNull() && paused == before;
        },
        kPatience))
        << "the picture stops";
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 2000) {
        QTest::qWait(250);
        const QImage now = screen.Grab(window, video);
        ASSERT_EQ(DifferentPixels(now, paused), 0) << "after " << still.elapsed() << " ms";
    }
    Click(kIdPlay);
    EXPECT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window, video), paused) > 0; },
                          kPatience))
        << "playing again moves the picture";
    Click(kIdPause);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage before = screen.Grab(window, video);
            QTest::qWait(300);
            return !before.isNull() && screen.Grab(window, video) == before;
        },
        kPatience))
        << "paused again";
    Click(kIdStep);
    EXPECT_TRUE(WaitUntil([&] { return screen.LitPixels(window, video) > 1000; }, kPatience));

    // Snapshot: the save dialog answered with a .bmp path, the file written, play resumed.
    AppendAnswer(script, "path " + snapshot);
    Click(kIdSnap);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(snapshot).size() > 54; }, kPatience))
        << LogLines(log).join('\n').toStdString();
    QFile bmp(snapshot);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), QByteArray("BM"));
    ASSERT_EQ(LogLines(log).size(), 2) << LogLines(log).join('\n').toStdString();
    EXPECT_TRUE(LogLines(log)[1].startsWith("save\t"));

    // Window count: 4 panes, the picture in the top-left quarter; then 9 panes, the picture
    // in the top-left ninth, the middle pane black.
    const QRect quarter3(video.left() + video.width() / 2 + 8, video.top() + video.height() / 2 + 8,
                         video.width() / 2 - 16, video.height() / 2 - 16);
    const QRect ninthCentre(video.left() + video.width() / 3 + 8,
                            video.top() + video.height() / 3 + 8, video.width() / 3 - 16,
                            video.height() / 3 - 16);
    const QRect ninth0(video.left() + 8, video.top() + 8, video.width() / 3 - 16,
                       video.height() / 3 - 16);
    // The keys go to the menu once it is shown.
    auto menuShown = [&] { return x.WindowsOf(player.Pid()).size() > 1; };
    Click(kIdWindowCount);
    ASSERT_TRUE(WaitUntil(menuShown, kPatience));
    ASSERT_TRUE(Xdotool({"key", "Down", "Return"}));  // the first item: 4 windows
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen.LitPixels(window, quarter3) == 0 &&
                   screen.LitPixels(window, ninthCentre) > 100;
        },
        kPatience))
        << "four panes, pane 0 at the top left";
    ASSERT_TRUE(WaitUntil([&] { return !menuShown(); }, kPatience));
    Click(kIdWindowCount);
    ASSERT_TRUE(WaitUntil(menuShown, kPatience));
    ASSERT_TRUE(Xdotool({"key", "Down", "Down", "Return"}));  // the second item: 9 windows
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen.LitPixels(window, ninthCentre) == 0 &&
                   screen.LitPixels(window, ninth0) > 100;
        },
        kPatience))
        << "nine panes, pane 0 at the top left";

    // Full screen on and off: the window covers the screen, then comes back where it was.
    Click(kIdScreen);
    ASSERT_TRUE(WaitUntil([&] { return screen.Geometry(Current()).size() == QSize(1920, 1080); },
                          kPatience))
        << screen.Geometry(window).width() << "x" << screen.Geometry(window).height();
    QTest::qWait(300);
    // The page area keeps its size in full screen (the main dialog does not stretch it), so
    // the button is where it was.
    ClickAt(Current(), ControlIn(grown.size(), kIdScreen).center());
    ASSERT_TRUE(WaitUntil([&] { return screen.Geometry(Current()) == grown; }, kPatience))
        << "left full screen at " << screen.Geometry(Current()).x() << ","
        << screen.Geometry(Current()).y() << ", was at " << grown.x() << "," << grown.y();

    // The close ends the player within 5 s with its settings on disk.
    QElapsedTimer closing;
    closing.start();
    x.Close(Current());
    // The window goes once every pane has stopped; the process then ends.
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid()).empty(); }, kPatience));
    EXPECT_LT(closing.elapsed(), 5000) << "the close took " << closing.elapsed() << " ms";
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
    EXPECT_TRUE(QFileInfo(folder.File("Vevavuviz.dat")).size() > 0);
    EXPECT_EQ(LogLines(log).size(), 2) << "no message box came up";
}
