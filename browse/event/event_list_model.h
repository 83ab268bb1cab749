// The event list's rows as one model over the listed events: texts are made when a row is
// shown, so a search of a hundred thousand events fills the list at once.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "browse/event/event_pairing.h"

class CEventListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = 4;  // number, start, end, type name

    explicit CEventListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetEvents(std::vector<ListedEvent> events, std::vector<QString> names);
    void Clear();
    // Sorts by a column's value: the row number, start, end or type name.
    void SortBy(int column, bool ascending);
    void SetHeaders(const QStringList& headers);

    const std::vector<ListedEvent>& Events() const { return m_events; }
    // The event of a shown row; null outside the rows.
    const ListedEvent* EventAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QString NameOf(const ListedEvent& event) const;

    std::vector<ListedEvent> m_events;
    std::vector<QString> m_names;
    QStringList m_headers;
};
