/*
 * Ties a list's header clicks and double clicks to the page's sort state and handlers. SetUpList
 * must come before any other sort, as SortByColumn uses the list it stores, and it reaches the
 * derived page's SortRows at once.
 */
#include "browse/sorted_list_page.h"

#include <QHeaderView>
#include <QTreeView>

#include "browse/page_controls.h"

CSortedListPage::CSortedListPage(QWidget* parent, int dialogId, int defaultColumn)
    : CMainPage(parent, dialogId), m_defaultColumn(defaultColumn), m_sortColumn(defaultColumn) {}

void CSortedListPage::SetUpList(QTreeView* list, QAbstractItemModel* model) {
    m_list = list;
    m_list->setModel(model);
    StylePageList(m_list);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A click on another column keeps the current direction.
        SortByColumn(column, column == m_sortColumn ? !m_sortAscending : m_sortAscending);
    });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnDblclkList(); });
    SortByColumn(m_defaultColumn, false);
}

void CSortedListPage::SortByColumn(int column, bool ascending) {
    // Stored before SortRows runs, so NeedsSort answers for the new order there.
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_list->header()->setSortIndicator(column,
                                       ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    SortRows(column, ascending);
}

void CSortedListPage::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    LayoutControls();
}
