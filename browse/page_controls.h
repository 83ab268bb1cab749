// The look and set-up the browse pages' controls share: range pickers over recorder times,
// skinned buttons, the dark result lists, and language texts by key.
#pragma once

#include <QString>

class QDateTimeEdit;
class QTreeWidget;
class QWidget;
class CSkinButton;

namespace browse {

QString Lang(const char* key);

// Names a control by its id, as code and tests find it.
void NameControl(QWidget* control, int id);

// Both pickers show recorder times as stored (no time zone) from 1971 to 2037 in
// "yyyy-MM-dd HH:mm:ss"; the start shows 1 January of this year, the end now.
void InitRangePickers(QDateTimeEdit* start, QDateTimeEdit* end);

// A page button: skin bitmap `bitmap` of five cells, the pages' font, light grey text.
void SkinPageButton(CSkinButton* button, int bitmap);

// A report list of `columns` columns, whole rows selected, the pages' colours, a clickable
// header showing its sort arrow.
void StyleResultList(QTreeWidget* list, int columns);

// The height of a page that its parent shows (a page may be taller than the area it sits in).
int VisibleHeight(const QWidget* page);

}  // namespace browse
