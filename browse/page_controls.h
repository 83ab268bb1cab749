// Controls as the result pages of the browse folder set them up: the range pickers with
// recorder times as stored, the skinned buttons, the dark lists and the prompt messages.
#pragma once

#include <QStringList>

#include "browse/search/search_results.h"
#include "platform/win_types.h"

class QTreeView;
class QTreeWidget;
class QDateTimeEdit;
class QWidget;
class CSkinButton;

QString PageText(const char* key);

// Range 1971-01-01 .. 2037-12-31 23:59:59, "yyyy-MM-dd HH:mm:ss", no time zone; the start
// shows 1 January of this year (or `startSeconds` when not 0), the end now.
void SetUpRangePickers(QDateTimeEdit* start, QDateTimeEdit* end, int startSeconds);
DWORD PickerSeconds(const QDateTimeEdit* picker);

// Skin `bitmap` with five states, the page font and the light text.
void SkinPageButton(CSkinButton* button, int bitmap = 142);

// The dark list colours, flat rows of one height, whole-row extended selection, a clickable
// header with its sort arrow.
void StylePageList(QTreeView* list);

// The seven texts of a recording row: number, bus number, channel, start, end, KB, duration.
QStringList DisplayRowCells(const RecordDisplayItem& row);

// A message box with the key's text, caption "MessagePrompt", information icon.
void PageMessage(QWidget* parent, const char* key);

// Shows over the page that a load of its runs beside the window (a busy cursor), or no more.
void ShowPageBusy(QWidget* page, bool busy);

// The least width of a list column that shows each of the texts whole in the list's font.
int ColumnWidthFor(const QTreeView* list, const QStringList& texts);
// The same for a column of times ("2024-05-01 08:02:15").
int TimeColumnWidth(const QTreeView* list);
// Sets column `column`'s width, never below `least`: a narrow list scrolls sideways instead.
void SetColumnWidthAtLeast(QTreeView* list, int column, int width, int least);

// The same for the log, picture and recording-list pages, by their own names.
namespace browse {

QString Lang(const char* key);

// Names a control by its id, as code and tests find it.
void NameControl(QWidget* control, int id);

// The range pickers with the start on 1 January of this year.
void InitRangePickers(QDateTimeEdit* start, QDateTimeEdit* end);

void SkinPageButton(CSkinButton* button, int bitmap);

// A list of `columns` columns in the pages' look, one row selected at a time.
void StyleResultList(QTreeWidget* list, int columns);

// The height of a page that its parent shows (a page may be taller than the area it sits in).
int VisibleHeight(const QWidget* page);

}  // namespace browse

// A control of type W on `parent`, named by its id.
template <typename W>
W* MakePageControl(QWidget* parent, int id) {
    auto* control = new W(parent);
    browse::NameControl(control, id);
    return control;
}
