// The local-folder list's rows as one model over its display rows: a cell's text is made when
// its row is shown, so filling the list costs no item per row. Column 0 carries the row's
// number under Qt::UserRole, so a sorted list still plays the clicked row's recording.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "browse/search/search_results.h"

class CDisplayRowModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = 7;  // number, bus, channel, start, end, KB, duration

    explicit CDisplayRowModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetRows(std::vector<RecordDisplayItem> rows);
    void Clear();
    // Sorts by a column's value (SortDisplayRows).
    void SortBy(int column, bool ascending);
    void SetHeaders(const QStringList& headers);

    const std::vector<RecordDisplayItem>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<RecordDisplayItem> m_rows;
    QStringList m_headers;
};
