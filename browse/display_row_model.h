// A recording list's rows (search and local-folder pages) as one model over their display
// rows: the texts are made once with the rows, and a cell's QString when its row is shown, so
// filling the list costs no item per row. Column 0 carries the row's index under
// Qt::UserRole, so a sorted list still finds the clicked row's recording. A list over an
// index that supports locking shows an eighth column, the row's lock state.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

#include "browse/search/search_results.h"

class CDisplayRowModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = 7;  // number, bus, channel, start, end, KB, duration
    static constexpr int kLockColumn = kColumns;

    explicit CDisplayRowModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetRows(std::vector<RecordDisplayItem> rows);
    void Clear();
    // Removes the rows `drop` answers true for; the others keep their order.
    void RemoveRowsIf(const std::function<bool(const RecordDisplayItem&)>& drop);
    // Sorts by a column's value (SortDisplayRows).
    void SortBy(int column, bool ascending);
    // Texts of the header sections, as many as there are columns.
    void SetHeaders(const QStringList& headers);
    // Adds the lock column (once); its cells show `locked` or `unlocked` by the row's state.
    void ShowLockColumn();
    bool LockColumnShown() const { return m_lockColumn; }
    void SetLockTexts(const QString& locked, const QString& unlocked);
    // The row's lock state, its cell redrawn; nothing outside the rows.
    void SetLockState(int row, bool locked);

    const std::vector<RecordDisplayItem>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<RecordDisplayItem> m_rows;
    QStringList m_headers;
    bool m_lockColumn = false;
    QString m_locked, m_unlocked;
};
