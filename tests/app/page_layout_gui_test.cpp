// ctest: webengine
// Every page of the main dialog fits its page area at every size the main window takes: at
// each screen height the layout knows, after a play grows the window to the video size, in
// full screen and on a 1024 x 768 screen, in all five languages.
// On every page, each visible control lies wholly inside the page, no two visible controls
// overlap unless the page places one over the other (a group box, a bar behind buttons), and
// every caption fits its control by the metrics of the font it is drawn in. A window the window
// manager resizes or maximises is filled by its pages as the window's own layout fills it.
//
// A page joins the test with one line in kPages below.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <set>

#include "app/main_dlg.h"
#include "playback/panel/panel_layout.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "shell/assets/skin.h"
#include "shell/controls/skin_button.h"
#include "shell/dialogs/equalizer_dlg.h"
#include "shell/gsensor/gsensor_chart_dlg.h"
#include "shell/map/map_dlg.h"
#include "shell/progress/pic_progress_dlg.h"
#include "shell/settings.h"
#include "tests/app/main_dlg_fixture.h"

namespace {

struct PageCase {
    int index;  // in the main dialog's page table
    const char* name;
    // Controls that other controls lie on by design.
    std::set<int> backgrounds;
    // Controls the page shows only in some states (shown for the test).
    std::set<int> sometimesShown;
};

const PageCase kPages[] = {
    {kPageSearch, "search", {1053, 1051}, {1120, 1121}},
    {kPagePlayer, "player", {1024, 1052}, {}},
    {kPageLog, "log", {}, {}},
    {kPageLocalDir, "local folder", {}, {}},
    {kPageEvent, "event", {}, {}},
    {kPagePicture, "picture", {1145}, {}},
};

struct WindowSize {
    const char* name;
    int screenHeight;
    QSize grownTo;  // the video size a play reports, or empty
    int screenWidth = 1920;
    bool fullScreen = false;  // the player's full-screen button pressed after that
    QSize resizedTo = {};     // by the window manager, before that
};

const WindowSize kSizes[] = {
    {"1080", 1080, {}},
    {"768", 768, {}},
    {"720", 720, {}},
    {"600", 600, {}},
    {"480", 480, {}},
    {"grown to 704 x 736", 1080, {704, 736}},
    {"grown to 1280", 1080, {1280, 880}},
    {"480 grown to 704 x 736", 480, {704, 736}},
    {"1024 x 768", 768, {}, 1024},
    {"1024 x 768 grown to 704 x 736", 768, {704, 736}, 1024},
    {"full screen 1920 x 1080", 1080, {704, 736}, 1920, true},
    {"full screen 1366 x 768", 768, {}, 1366, true},
    {"resized to 1024 x 768", 1080, {}, 1920, false, {1024, 768}},
    {"maximised on 1920 x 1080", 1080, {}, 1920, false, {1920, 1050}},
    {"grown, then maximised", 1080, {704, 736}, 1920, false, {1920, 1050}},
    {"maximised on 1024 x 768", 768, {}, 1024, false, {1024, 740}},
    {"resized to 600 x 400, below the smallest", 1080, {}, 1920, false, {600, 400}},
    {"maximised, then full screen", 1080, {}, 1920, true, {1920, 1050}},
};

// The main window at that size: made for the screen, grown by a play, resized by the window
// manager, in full screen.
void Shape(CMainDlg& dlg, const WindowSize& size) {
    if (!size.grownTo.isEmpty()) dlg.ResizeToVideo(size.grownTo.width(), size.grownTo.height());
    if (!size.resizedTo.isEmpty()) {
        dlg.show();  // a hidden window hears of its new size only once shown
        dlg.resize(size.resizedTo);
        QApplication::processEvents();
    }
    if (size.fullScreen) {
        dlg.ShowPage(kPagePlayer);
        ThePlayerPanel()->OnScreen();
    }
}

bool IsControlId(const QString& name, int* id) {
    bool ok = false;
    *id = name.toInt(&ok);
    return ok && *id > 0;
}

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// Why a caption does not fit its control, or an empty text.
QString CaptionProblem(QWidget* w) {
    auto tooWide = [&](const QString& text, int need) {
        return need > w->width() ? QStringLiteral("caption \"%1\" needs %2 of %3 pixels")
                                       .arg(text)
                                       .arg(need)
                                       .arg(w->width())
                                 : QString();
    };
    if (auto* skin = qobject_cast<CSkinButton*>(w)) {
        const QString text = Plain(skin->text());
        const QRect need = QFontMetrics(skin->SkinFont())
                               .boundingRect(skin->rect().adjusted(2, 2, -2, -2),
                                             skin->CaptionFlags() & ~Qt::TextShowMnemonic, text);
        if (need.height() > skin->height() - 4)
            return QStringLiteral("caption \"%1\" needs %2 lines of pixels of %3")
                .arg(text)
                .arg(need.height())
                .arg(skin->height());
        return tooWide(text, need.width() + 4);
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
        qobject_cast<QDateTimeEdit*>(w) || qobject_cast<QComboBox*>(w)) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* e = qobject_cast<QDateTimeEdit*>(w)) text = e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
        return tooWide(text, w->sizeHint().width());
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap()) return {};
        return tooWide(label->text(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const QString text = Plain(b->text());
        if (text.isEmpty()) return {};
        return tooWide(text, b->fontMetrics().horizontalAdvance(text) + 4);
    }
    return {};
}

void CheckPage(CMainDlg& dlg, const PageCase& pc) {
    SCOPED_TRACE(pc.name);
    CMainPage* page = dlg.Page(pc.index);
    if (!page) return;  // pages the screen height does not make
    QWidget* area = page->parentWidget();
    const QRect inWindow(page->mapTo(&dlg, QPoint(0, 0)), page->size());
    const QRect areaInWindow(area->mapTo(&dlg, QPoint(0, 0)), area->size());
    EXPECT_TRUE(areaInWindow.contains(inWindow))
        << "page " << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x"
        << inWindow.height();
    if (dlg.IsFullScreen()) {
        // The tab row has gone and the player's page covers the screen.
        if (pc.index == kPagePlayer) {
            EXPECT_EQ(inWindow, dlg.rect());
            EXPECT_EQ(dlg.geometry(), QRect(QPoint(0, 0), QSize(GetScreenMetrics().width,
                                                                GetScreenMetrics().height)));
            QWidget* video = page->findChild<QWidget*>("1024");
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(QRect(video->mapTo(&dlg, QPoint(0, 0)), video->size()),
                      QRect(0, 0, dlg.width(), dlg.height() - 90));
        }
    } else {
        EXPECT_GE(areaInWindow.top(), 32) << "the page area lies below the tab row";
        // As far right and down as the window's own layout reaches: at most 6 pixels to the
        // right and 32 below are left.
        EXPECT_GE(areaInWindow.right(), dlg.width() - 7) << "of a window " << dlg.width();
        EXPECT_GE(areaInWindow.bottom(), dlg.height() - 33) << "of a window " << dlg.height();
    }
    EXPECT_LE(areaInWindow.bottom(), dlg.height() - 1);

    struct Control {
        int id;
        QWidget* w;
        QRect rect;  // in page coordinates
    };
    std::vector<Control> controls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        int id = 0;
        if (!IsControlId(w->objectName(), &id) || id == page->DialogId()) continue;
        if (pc.sometimesShown.count(id)) w->show();
        if (!w->isVisibleTo(page)) continue;
        controls.push_back({id, w, QRect(w->mapTo(page, QPoint(0, 0)), w->size())});
    }
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(page->rect().contains(c.rect))
            << "control " << c.id << " at " << c.rect.x() << "," << c.rect.y() << " "
            << c.rect.width() << "x" << c.rect.height() << " on a page of " << page->width() << "x"
            << page->height();
        const QString problem = CaptionProblem(c.w);
        EXPECT_TRUE(problem.isEmpty()) << "control " << c.id << ": " << problem.toStdString();
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            if (pc.backgrounds.count(a.id) || pc.backgrounds.count(b.id)) continue;
            if (a.w->isAncestorOf(b.w) || b.w->isAncestorOf(a.w)) continue;
            EXPECT_FALSE(a.rect.intersects(b.rect))
                << "controls " << a.id << " and " << b.id << " overlap";
        }
    }
}

class PageLayout : public MainDlgTest {
  protected:
    void SetUp() override {
        MainDlgTest::SetUp();
        savedChannels_ = g_maxChannels.load();
        savedLanguage_ = g_language.load();
    }
    void TearDown() override {
        g_maxChannels = savedChannels_;
        g_language = savedLanguage_;
        MainDlgTest::TearDown();
    }
    int savedChannels_ = 0;
    int savedLanguage_ = 0;
};

TEST_F(PageLayout, EveryPageFitsAtEveryWindowSize) {
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        g_language = language;
        for (int channels : {4, 8, 16}) {
            SCOPED_TRACE(channels);
            g_maxChannels = channels;
            for (const WindowSize& size : kSizes) {
                SCOPED_TRACE(size.name);
                SetScreen(size.screenHeight, size.screenWidth);
                CMainDlg dlg;
                Shape(dlg, size);
                for (const PageCase& pc : kPages) CheckPage(dlg, pc);
            }
        }
    }
}

// Rows wider than their list (the event list's columns once a play has grown the window to
// the video size) must scroll sideways to their last column; every list's start and end
// times keep their seconds at every width, also in a larger font than the tests' default.
TEST_F(PageLayout, EveryListScrollsToItsLastColumnAndKeepsItsTimesWhole) {
    const QFont saved = QApplication::font();
    for (double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        QFont font = saved;
        font.setPointSizeF(saved.pointSizeF() * scale);
        QApplication::setFont(font);
        for (const WindowSize& size : kSizes) {
            SCOPED_TRACE(size.name);
            SetScreen(size.screenHeight, size.screenWidth);
            CMainDlg dlg;
            dlg.show();
            Shape(dlg, size);
            for (const PageCase& pc : kPages) {
                SCOPED_TRACE(pc.name);
                if (!dlg.Page(pc.index)) continue;
                dlg.ShowPage(pc.index);
                QApplication::processEvents();
                for (QTreeView* list : dlg.Page(pc.index)->findChildren<QTreeView*>()) {
                    if (!list->isVisible()) continue;
                    const int hidden = list->header()->length() - list->viewport()->width();
                    if (hidden <= 0) continue;
                    EXPECT_TRUE(list->horizontalScrollBar()->isVisible())
                        << "list " << list->objectName().toStdString() << ": " << hidden
                        << " pixels of its columns lie past its right edge";
                    EXPECT_GE(list->horizontalScrollBar()->maximum(), hidden);
                }
            }
            // The time columns of every list: search, local folder, log, event, recording list.
            struct TimeColumns {
                CMainPage* page;
                const char* list;
                std::vector<int> columns;
            };
            const TimeColumns times[] = {
                {dlg.Page(kPageSearch), "1002", {3, 4}}, {dlg.Page(kPageLocalDir), "1093", {3, 4}},
                {dlg.Page(kPageLog), "1075", {1}},       {dlg.Page(kPageEvent), "1115", {1, 2}},
                {dlg.FileListPage(), "1002", {0, 1}},
            };
            for (const TimeColumns& t : times) {
                ASSERT_NE(t.page, nullptr);
                QTreeView* list = t.page->findChild<QTreeView*>(t.list);
                ASSERT_NE(list, nullptr) << t.list;
                const int margin =
                    list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
                for (int column : t.columns)
                    EXPECT_LE(list->fontMetrics().horizontalAdvance("2026-12-16 11:52:08"),
                              list->columnWidth(column) - 2 * margin)
                        << "list " << t.list << " of page " << t.page->objectName().toStdString()
                        << ", column " << column << " cuts a time short";
            }
        }
    }
    QApplication::setFont(saved);
}

// With the map and the G-sensor panel open on a screen too small to have them beside the
// main window, they lie beside, below or over the video area's rows only: every control of
// the player's panel stays uncovered, and neither lies over the other.
TEST_F(PageLayout, SideWindowsLeaveThePlayerUsableOnSmallScreens) {
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{1024, 768}, Screen{1366, 768}, Screen{1920, 1080}}) {
        for (const bool grown : {false, true}) {
            SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height) +
                         (grown ? ", grown to 704 x 736" : ""));
            SetScreen(screen.height, screen.width);
            CMainDlg dlg;
            dlg.show();
            dlg.ShowPage(kPagePlayer);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            // As the player's map and G-sensor buttons open them.
            dlg.ShowMapPanel(QStringLiteral("car"), MapPosition{});
            dlg.ShowGSensorPanel();
            if (grown) dlg.ResizeToVideo(704, 736);
            QApplication::processEvents();
            if (const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR"); !shots.isEmpty())
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, 0, 0, screen.width, screen.height)
                    .save(QStringLiteral("%1/side-windows-%2x%3%4.png")
                              .arg(shots)
                              .arg(screen.width)
                              .arg(screen.height)
                              .arg(grown ? "-grown" : ""));
            const QRect frame = dlg.frameGeometry();
            const QRect map = dlg.MapWindow()->frameGeometry();
            const QRect panel = dlg.GSensorPanel()->frameGeometry();
            const QRect room(0, 0, screen.width, screen.height - 40);
            CMainPage* player = dlg.Page(kPagePlayer);
            auto onScreen = [&](int id) {
                QWidget* w = player->findChild<QWidget*>(QString::number(id));
                return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            };
            const QRect video = onScreen(kIdVideoArea);
            for (const QRect& side : {map, panel}) {
                EXPECT_TRUE(room.contains(side)) << side.x() << "," << side.y();
                const QRect over = side & frame;
                EXPECT_TRUE(over.isEmpty() ||
                            (over.top() >= video.top() && over.bottom() <= video.bottom()))
                    << "covers " << over.x() << "," << over.y() << " " << over.width() << "x"
                    << over.height() << " of the window outside its video area";
            }
            EXPECT_FALSE(map.intersects(panel));
            for (int id : {kIdPlay, kIdStop, kIdOpen, kIdSound, kIdEqualizer, kIdMap, kIdScreen,
                           kIdGSensor, kIdProgressSlider, kIdButtonGroup})
                for (const QRect& side : {map, panel})
                    EXPECT_FALSE(side.intersects(onScreen(id))) << id;
            // Where the screen has the room, beside the window as ever.
            if (screen.width == 1920) {
                EXPECT_EQ(map.topLeft(), QPoint(frame.right() + 1, frame.top()));
                EXPECT_EQ(map.height(), frame.height());
            }
            dlg.GSensorPanel()->hide();
            dlg.MapWindow()->hide();
        }
    }
}

// Under the skin, a list whose columns end before its right edge shows the header's own dark
// background there, not a white strip.
TEST_F(PageLayout, HeadersRightOfTheLastColumnAreDark) {
    const QString savedSheet = qApp->styleSheet();
    ASSERT_TRUE(shell::LoadSkin());
    SetScreen(1080);
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    int checked = 0;
    auto check = [&](QWidget* page) {
        page->show();
        for (QTreeView* list : page->findChildren<QTreeView*>()) {
            SCOPED_TRACE(list->objectName().toStdString());
            list->resize(list->header()->length() + 60, 200);
            QApplication::processEvents();
            const QImage shown = list->header()->grab().toImage();
            const int x = list->header()->length() + 20;
            if (x >= shown.width()) continue;
            const QColor colour = shown.pixelColor(x, shown.height() / 2);
            EXPECT_LT(colour.lightness(), 100) << colour.name().toStdString();
            ++checked;
        }
    };
    for (int i : {kPageLog, kPageSearch, kPageLocalDir, kPageEvent}) {
        dlg.ShowPage(i);
        check(dlg.Page(i));
    }
    check(dlg.FileListPage());  // never shown by the player: shown here for the look
    EXPECT_GE(checked, 2);      // the log's and the recording list's; the others stretch their last
    qApp->setStyleSheet(savedSheet);
}

// The equalizer's captions in every language: the preamplifier's label whole under its slider.
TEST_F(PageLayout, EqualizerCaptionsFitInEveryLanguage) {
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        g_language = language;
        CEqualizerDlg dlg(nullptr, {}, dir_.filePath("Equalizer.dat"));
        // For a look by eye: KORVANE_SHOT_DIR names a folder for the pictures.
        if (const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR"); !shots.isEmpty())
            dlg.grab().save(
                QStringLiteral("%1/equalizer-language-%2.png").arg(shots).arg(language));
        const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
        ASSERT_FALSE(labels.empty());
        for (QLabel* label : labels) {
            const QString problem = CaptionProblem(label);
            EXPECT_TRUE(problem.isEmpty())
                << label->objectName().toStdString() << ": " << problem.toStdString();
            EXPECT_TRUE(dlg.rect().contains(label->geometry()));
            for (QLabel* other : labels) {
                if (other == label || other->y() != label->y()) continue;
                EXPECT_FALSE(other->geometry().intersects(label->geometry()));
            }
        }
        QCheckBox* box = dlg.findChild<QCheckBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(CaptionProblem(box).isEmpty()) << CaptionProblem(box).toStdString();
    }
}

// The picture export's progress dialog: its bar and Cancel inside it, apart, the caption whole.
TEST_F(PageLayout, PictureProgressFitsInEveryLanguage) {
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        g_language = language;
        CPicProgressDlg dlg;
        if (const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR"); !shots.isEmpty())
            dlg.grab().save(
                QStringLiteral("%1/picture-progress-language-%2.png").arg(shots).arg(language));
        auto* bar = dlg.findChild<QWidget*>(QString::number(CPicProgressDlg::kIdBar));
        auto* cancel = dlg.findChild<CSkinButton*>(QString::number(CPicProgressDlg::kIdCancel));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_FALSE(cancel->text().isEmpty());
        EXPECT_TRUE(CaptionProblem(cancel).isEmpty()) << CaptionProblem(cancel).toStdString();
        for (QWidget* w : {bar, static_cast<QWidget*>(cancel)})
            EXPECT_TRUE(dlg.rect().contains(w->geometry()));
        EXPECT_FALSE(bar->geometry().intersects(cancel->geometry()));
    }
}

}  // namespace
