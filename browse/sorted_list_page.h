// Base of the pages that list their rows in one view sorted by a clicked column: it keeps the
// sort column and order, sorts on a header click (the same column again turns the order
// round), plays on a double click and lays the page out again when it is resized.
#pragma once

#include "shell/main_page.h"

class QAbstractItemModel;
class QTreeView;

class CSortedListPage : public CMainPage {
    Q_OBJECT
  public:
    // Rows start sorted by `defaultColumn`, newest (largest) first.
    CSortedListPage(QWidget* parent, int dialogId, int defaultColumn);

    void SortByColumn(int column, bool ascending);
    virtual void OnDblclkList() = 0;

  protected:
    // Shows `model` in `list` in the pages' look and sorts it by the default column.
    void SetUpList(QTreeView* list, QAbstractItemModel* model);
    // Orders the model's rows; the header's arrow is already set.
    virtual void SortRows(int column, bool ascending) = 0;
    // Rows that come in newest first need sorting only under another order.
    bool NeedsSort() const { return m_sortColumn != m_defaultColumn || m_sortAscending; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

    void resizeEvent(QResizeEvent* event) override;

    QTreeView* m_list = nullptr;

  private:
    int m_defaultColumn;
    int m_sortColumn;
    bool m_sortAscending = false;
};
