/*
 * Shows paired events in a four-column table and sorts them in place. An event holds only its type
 * number, so the names handed over with the events must be indexed by type; NameOf does that
 * lookup for both display and sorting. Sorting moves the rows but leaves each event's index as it
 * was, so the index still finds the event's place in the lists it was paired with.
 */
#include "browse/event/event_list_model.h"

#include <algorithm>

#include "browse/search/search_results.h"

void CEventListModel::SetEvents(std::vector<ListedEvent> events, std::vector<QString> names) {
    beginResetModel();
    m_events = std::move(events);
    m_names = std::move(names);
    endResetModel();
}

void CEventListModel::Clear() {
    // The names are moved into the argument and moved back by SetEvents, so they outlive the rows.
    SetEvents({}, std::move(m_names));
}

QString CEventListModel::NameOf(const ListedEvent& event) const {
    // A negative type turns into a huge unsigned number and, like one past the names, gives an
    // empty name.
    return std::size_t(event.type) < m_names.size() ? m_names[event.type] : QString();
}

void CEventListModel::SortBy(int column, bool ascending) {
    beginResetModel();
    auto key = [&](const ListedEvent& a, const ListedEvent& b) {
        switch (column) {
            case 1:
                return a.begin < b.begin;
            case 2:
                return a.end < b.end;
            case 3:
                return NameOf(a) < NameOf(b);
            default:
                return a.index < b.index;
        }
    };
    // Descending order swaps the arguments instead of reversing the result, so events with equal
    // keys keep their earlier order in both directions.
    if (ascending)
        std::stable_sort(m_events.begin(), m_events.end(), key);
    else
        std::stable_sort(m_events.begin(), m_events.end(),
                         [&](const ListedEvent& a, const ListedEvent& b) { return key(b, a); });
    endResetModel();
}

void CEventListModel::SetHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// The pointer goes into m_events: it holds until the next SetEvents, and after SortBy it may show
// another event.
const ListedEvent* CEventListModel::EventAt(int row) const {
    return row >= 0 && std::size_t(row) < m_events.size() ? &m_events[row] : nullptr;
}

int CEventListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_events.size());
}

int CEventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CEventListModel::data(const QModelIndex& index, int role) const {
    const ListedEvent* event = EventAt(index.row());
    if (!event) return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == 3 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0:
            return event->index + 1;
        case 1:
            return QString::fromStdWString(TimeText(event->begin));
        case 2:
            return QString::fromStdWString(TimeText(event->end));
        default:
            return NameOf(*event);
    }
}

QVariant CEventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()) return {};
    if (role == Qt::DisplayRole) return m_headers[section];
    if (role == Qt::TextAlignmentRole)
        return section == 3 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    return {};
}
