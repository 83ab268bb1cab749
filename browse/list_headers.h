// The header texts of the pages' lists, set again by the language switch: one column's key
// and its text in the current language.
#pragma once

#include <QStringList>

class QTreeWidget;

// The language key of column `column` of a recording list (search and local-folder pages), the
// log list, the event list and the picture list; an unknown column gives an empty key.
const char* RecordListHeaderKey(int column);
const char* LogListHeaderKey(int column);
const char* EventListHeaderKey(int column);
const char* PictureListHeaderKey(int column);

// Sets column `column`'s header text from its key (an unknown column gets an empty text, cut
// to 255 characters); nothing happens without a list or beyond its columns.
void SetLogListHeader(QTreeWidget* list, int column);
void SetEventListHeader(QTreeWidget* list, int column);
void SetPictureListHeader(QTreeWidget* list, int column);

// The texts of a recording list's first `columns` headers, cut the same way.
QStringList RecordListHeaders(int columns);
