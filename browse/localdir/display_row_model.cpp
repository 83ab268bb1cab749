/*
 * Serves a vector of display rows to a view as a read-only table of seven columns. SetRows, Clear
 * and SortBy change m_rows inside a model reset, so views drop their indexes, selection included,
 * and read the rows again. The headers are held apart and survive such a reset.
 */
#include "browse/localdir/display_row_model.h"

namespace {

// Number, channel, start, end and duration are centred; bus number and size to the left.
constexpr bool kCentred[CDisplayRowModel::kColumns] = {true, false, true, true, true, false, true};

// Indexes the table unchecked; data and headerData test the column before they call it.
Qt::Alignment AlignmentOf(int column) {
    return kCentred[column] ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
}

// The reference points into row, so it is good only as long as the row is. Column 6 is the default
// case.
const std::wstring& CellText(const RecordDisplayItem& row, int column) {
    switch (column) {
        case 0:
            return row.numberText;
        case 1:
            return row.busNumber;
        case 2:
            return row.channelText;
        case 3:
            return row.startText;
        case 4:
            return row.endText;
        case 5:
            return row.sizeText;
        default:
            return row.durationText;
    }
}

}  // namespace

void CDisplayRowModel::SetRows(std::vector<RecordDisplayItem> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CDisplayRowModel::Clear() {
    SetRows({});
}

void CDisplayRowModel::SortBy(int column, bool ascending) {
    // Fewer than two rows are in order already, and a reset would cost the view its selection.
    if (m_rows.size() < 2) return;
    beginResetModel();
    SortDisplayRows(m_rows, column, ascending);
    endResetModel();
}

void CDisplayRowModel::SetHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// A valid parent is a cell of this flat table and has no children.
int CDisplayRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CDisplayRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CDisplayRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) return {};
    const RecordDisplayItem& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdWString(CellText(row, index.column()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(index.column()));
        case Qt::UserRole:
            // Only column 0 needs the number, because selectedRows() hands out indexes of that
            // column.
            return index.column() == 0 ? QVariant(row.rowIndex) : QVariant();
        default:
            return {};
    }
}

QVariant CDisplayRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    // SetHeaders takes a list of any length; sections past its end show an empty text.
    if (role == Qt::DisplayRole) return section < m_headers.size() ? m_headers[section] : QString();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(section));
    return {};
}
