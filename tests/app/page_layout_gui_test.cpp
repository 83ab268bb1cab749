// Every page of the main dialog fits its page area at every size the main window takes: at
// each screen height the layout knows and after a play grows the window to the video size.
// On every page, each visible control lies wholly inside the page, no two visible controls
// overlap unless the page places one over the other (a group box, a bar behind buttons), and
// every caption fits its control by the metrics of the font it is drawn in.
//
// A page joins the test with one line in kPages below.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <functional>
#include <set>

#include "app/main_dlg.h"
#include "shell/controls/skin_button.h"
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
};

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
    EXPECT_GE(areaInWindow.top(), 32) << "the page area lies below the tab row";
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
                SetScreen(size.screenHeight);
                CMainDlg dlg;
                if (!size.grownTo.isEmpty())
                    dlg.ResizeToVideo(size.grownTo.width(), size.grownTo.height());
                for (const PageCase& pc : kPages) CheckPage(dlg, pc);
            }
        }
    }
}

// Rows wider than their list (the event list's columns once a play has grown the window to
// the video size) must scroll sideways to their last column; the search list's start and end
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
            SetScreen(size.screenHeight);
            CMainDlg dlg;
            dlg.show();
            if (!size.grownTo.isEmpty())
                dlg.ResizeToVideo(size.grownTo.width(), size.grownTo.height());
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
            QTreeView* list = dlg.Page(kPageSearch)->findChild<QTreeView*>("1002");
            ASSERT_NE(list, nullptr);
            const int margin =
                list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            for (int column : {3, 4})
                EXPECT_LE(list->fontMetrics().horizontalAdvance("2026-12-16 11:52:00"),
                          list->columnWidth(column) - 2 * margin)
                    << "column " << column << " cuts a time short";
        }
    }
    QApplication::setFont(saved);
}

}  // namespace
