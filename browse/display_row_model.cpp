/*
 * Feeds a Qt view from a vector of prepared display rows, turning a cell into a QVariant only when
 * the view asks for it. Replacing, dropping and clearing rows go through SetRows, whose model
 * reset makes views discard their old indexes; sorting resets in the same way. The lock column
 * sits behind the seven fixed ones and exists for the view only once m_lockColumn is set, so the
 * column count and the bounds checks in data and headerData follow that flag.
 */
#include "browse/display_row_model.h"

namespace {

// Number, channel, start, end, duration and lock state are centred; bus number and size to the
// left.
constexpr bool kCentred[CDisplayRowModel::kColumns + 1] = {true, false, true, true,
                                                           true, false, true, true};

// The column must be 0 to 7, since the table has an entry for the lock column too; data and
// headerData check their bounds before they ask.
Qt::Alignment AlignmentOf(int column) {
    return kCentred[column] ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
}

template <std::size_t N>
QString Shown(const FieldText<N>& text) {
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString CellText(const RecordDisplayItem& row, int column) {
    switch (column) {
        case 0:
            return Shown(row.numberText);
        case 1:
            return QString::fromStdWString(row.busNumber);
        case 2:
            return Shown(row.channelText);
        case 3:
            return Shown(row.startText);
        case 4:
            return Shown(row.endText);
        case 5:
            return Shown(row.sizeText);
        // Column 6; data answers the lock column itself, so 7 does not arrive here.
        default:
            return Shown(row.durationText);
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

void CDisplayRowModel::RemoveRowsIf(const std::function<bool(const RecordDisplayItem&)>& drop) {
    std::vector<RecordDisplayItem> kept;
    kept.reserve(m_rows.size());
    // `drop` sees a row before it is moved from; a kept row is moved, not copied, into the new
    // list.
    for (RecordDisplayItem& row : m_rows)
        if (!drop(row)) kept.push_back(std::move(row));
    SetRows(std::move(kept));
}

void CDisplayRowModel::SortBy(int column, bool ascending) {
    // Fewer than two rows have no order to change, so the view is spared a reset, which would lose
    // its selection.
    if (m_rows.size() < 2) return;
    beginResetModel();
    SortDisplayRows(m_rows, column, ascending);
    endResetModel();
}

void CDisplayRowModel::SetHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void CDisplayRowModel::ShowLockColumn() {
    if (m_lockColumn) return;
    beginInsertColumns({}, kLockColumn, kLockColumn);
    // columnCount reads this flag, so it must change between the begin and end calls: the view
    // counts 7 columns before and 8 after.
    m_lockColumn = true;
    endInsertColumns();
}

void CDisplayRowModel::SetLockTexts(const QString& locked, const QString& unlocked) {
    m_locked = locked;
    m_unlocked = unlocked;
    if (m_lockColumn && !m_rows.empty())
        emit dataChanged(index(0, kLockColumn), index(rowCount() - 1, kLockColumn));
}

void CDisplayRowModel::SetLockState(int row, bool locked) {
    if (row < 0 || row >= rowCount()) return;
    m_rows[static_cast<std::size_t>(row)].lockState = locked ? 1 : 0;
    emit dataChanged(index(row, kLockColumn), index(row, kLockColumn));
}

int CDisplayRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CDisplayRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns + (m_lockColumn ? 1 : 0);
}

QVariant CDisplayRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const RecordDisplayItem& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == kLockColumn) return row.lockState ? m_locked : m_unlocked;
            return CellText(row, index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(index.column()));
        case Qt::UserRole:
            return index.column() == 0 ? QVariant(row.rowIndex) : QVariant();
        default:
            return {};
    }
}

QVariant CDisplayRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    // With seven header texts and the lock column shown, section 7 gets an empty title.
    if (role == Qt::DisplayRole) return section < m_headers.size() ? m_headers[section] : QString();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(section));
    return {};
}
