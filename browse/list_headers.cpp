/*
 * Turns a column number into a language key through one table per kind of list, and the key into
 * header text of limited length, which is set on a tree's column or returned in a string list.
 */
#include "browse/list_headers.h"

#include <QTreeWidget>
#include <iterator>

#include "shell/lang_text.h"

namespace {

constexpr int kMaxHeaderChars = 255;

const char* const kRecordKeys[] = {"T_Index",   "T_CarNumber", "T_Chn",           "BtStartTime",
                                   "BtEndTime", "T_KB",        "T_PrecisionTime", "T_Lockstatus"};
const char* const kLogKeys[] = {"T_Index", "BtRecordTime", "BtContent", "BtOption"};
const char* const kEventKeys[] = {"T_Index", "BtStartTime", "BtEndTime", "T_Incident"};
const char* const kPictureKeys[] = {"T_Index", "BtStartTime", "T_PicSize"};

// N comes from the table, so the bound follows when a key is added. With the three picture keys,
// column 2 gives "T_PicSize", while 3 or -1 gives an empty string and not a null pointer, which
// HeaderText could not read.
template <std::size_t N>
const char* KeyOf(const char* const (&keys)[N], int column) {
    return (column >= 0 && column < static_cast<int>(N)) ? keys[column] : "";
}

QString HeaderText(const char* key) {
    const QString text = *key ? GetLangText(QString::fromLatin1(key)) : QString();
    return text.left(kMaxHeaderChars);
}

void SetHeader(QTreeWidget* list, int column, const char* key) {
    // Setting a header text past the last column would make the tree grow columns.
    if (!list || column < 0 || column >= list->columnCount()) return;
    list->headerItem()->setText(column, HeaderText(key));
}

}  // namespace

const char* RecordListHeaderKey(int column) {
    return KeyOf(kRecordKeys, column);
}

const char* LogListHeaderKey(int column) {
    return KeyOf(kLogKeys, column);
}

const char* EventListHeaderKey(int column) {
    return KeyOf(kEventKeys, column);
}

const char* PictureListHeaderKey(int column) {
    return KeyOf(kPictureKeys, column);
}

// Columns past the table add empty texts, so the result has as many entries as asked for; zero or
// less gives an empty list.
QStringList RecordListHeaders(int columns) {
    QStringList headers;
    for (int c = 0; c < columns; ++c) headers << HeaderText(RecordListHeaderKey(c));
    return headers;
}

void SetLogListHeader(QTreeWidget* list, int column) {
    SetHeader(list, column, LogListHeaderKey(column));
}

void SetEventListHeader(QTreeWidget* list, int column) {
    SetHeader(list, column, EventListHeaderKey(column));
}

void SetPictureListHeader(QTreeWidget* list, int column) {
    SetHeader(list, column, PictureListHeaderKey(column));
}
