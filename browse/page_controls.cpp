/*
 * Gives the browse pages one look and one way of handling times, texts and sizes. Pages create
 * their controls and pass them in to be set up; nothing is kept between calls. Several functions
 * in namespace browse forward to the global ones with fixed choices, such as a range without a
 * given start or single selection. Picker times are held as UTC, so no time zone shifts them
 * between the picker and its seconds.
 */
#include "browse/page_controls.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>

#include "platform/user_prompts.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/main_page.h"

namespace {

const QColor kButtonText(190, 190, 190);

QDateTime Utc(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

QString PageText(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

void SetUpRangePickers(QDateTimeEdit* start, QDateTimeEdit* end, int startSeconds) {
    for (QDateTimeEdit* picker : {start, end}) {
        picker->setTimeSpec(Qt::UTC);
        // The upper end, 2145916799 seconds, still fits a signed 32-bit number.
        picker->setDateTimeRange(Utc(QDate(1971, 1, 1), QTime(0, 0)),
                                 Utc(QDate(2037, 12, 31), QTime(23, 59, 59)));
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The local clock's digits are taken over as UTC without conversion: 14:30 local shows as
    // 14:30 and reads back as 14:30 UTC. Building the time from its parts drops the milliseconds.
    end->setDateTime(
        Utc(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    start->setDateTime(Utc(QDate(now.date().year(), 1, 1), QTime(0, 0)));
    if (startSeconds != 0)
        start->setDateTime(QDateTime::fromSecsSinceEpoch(DWORD(startSeconds), Qt::UTC));
}

DWORD PickerSeconds(const QDateTimeEdit* picker) {
    return static_cast<DWORD>(picker->dateTime().toSecsSinceEpoch());
}

void SkinPageButton(CSkinButton* button, int bitmap) {
    button->SetSkin(bitmap, 5, 1, 1, 1, 1);
    button->SetSkinFont(shell::MakePageFont());
    button->SetTextColor(kButtonText);
    button->SetPressedTextColor(true, kButtonText);
}

void StylePageList(QTreeView* list) {
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, kPageBackground);
    palette.setColor(QPalette::Text, kPageText);
    list->setPalette(palette);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(true);
}

QStringList DisplayRowCells(const RecordDisplayItem& row) {
    return {QString::fromStdWString(row.numberText),  QString::fromStdWString(row.busNumber),
            QString::fromStdWString(row.channelText), QString::fromStdWString(row.startText),
            QString::fromStdWString(row.endText),     QString::fromStdWString(row.sizeText),
            QString::fromStdWString(row.durationText)};
}

void PageMessage(QWidget* parent, const char* key) {
    platform::ShowMessageBox(parent, PageText(key), PageText("MessagePrompt"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// The cursor is set, not stacked: one call with false ends the busy look even after several with
// true.
void ShowPageBusy(QWidget* page, bool busy) {
    if (busy)
        page->setCursor(Qt::BusyCursor);
    else
        page->unsetCursor();
}

// The cell's text margins and a focus frame's on either side.
int ColumnWidthFor(const QTreeView* list, const QStringList& texts) {
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(text));
    // The fixed 12 pixels are added even for no texts: a widest text of 100 gives 112, an empty
    // list gives 12.
    return widest + 12;
}

int TimeColumnWidth(const QTreeView* list) {
    return ColumnWidthFor(list, {QStringLiteral("0000-00-00 00:00:00")});
}

void SetColumnWidthAtLeast(QTreeView* list, int column, int width, int least) {
    list->setColumnWidth(column, std::max(width, least));
}

namespace browse {

QString Lang(const char* key) {
    return PageText(key);
}

void NameControl(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
}

void InitRangePickers(QDateTimeEdit* start, QDateTimeEdit* end) {
    SetUpRangePickers(start, end, 0);
}

// The leading :: is needed: without it the name would find this very function, which would call
// itself without end.
void SkinPageButton(CSkinButton* button, int bitmap) {
    ::SkinPageButton(button, bitmap);
}

void StyleResultList(QTreeWidget* list, int columns) {
    list->setColumnCount(columns);
    StylePageList(list);
    // This must follow StylePageList, which sets extended selection.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
}

// A page 600 high at y 40 in a parent 500 high shows min(600, 460) = 460; one that starts below
// the parent's lower edge gives 0, not a negative height.
int VisibleHeight(const QWidget* page) {
    const QWidget* parent = page->parentWidget();
    if (!parent) return page->height();
    return std::max(0, std::min(page->height(), parent->height() - page->y()));
}

}  // namespace browse
