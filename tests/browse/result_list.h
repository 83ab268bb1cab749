// A result list's rows as its user meets them: a shown cell, a header text, rows selected as
// clicks with Ctrl select them.
#pragma once

#include <QTreeView>
#include <vector>

namespace resultlist {

inline QString Cell(const QTreeView* list, int row, int column) {
    return list->model()->index(row, column).data().toString();
}

inline QString Header(const QTreeView* list, int column) {
    return list->model()->headerData(column, Qt::Horizontal).toString();
}

inline int RowCount(const QTreeView* list) {
    return list->model()->rowCount();
}

inline int ColumnCount(const QTreeView* list) {
    return list->model()->columnCount();
}

inline void Select(QTreeView* list, const std::vector<int>& rows) {
    list->clearSelection();
    for (int r : rows)
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace resultlist
