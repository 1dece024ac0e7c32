/*
 * Keeps one row per announced address in a vector, in the order the addresses were first heard,
 * and shows it to views as a three-column table of display text. record either refreshes the
 * matching row and reports only the changed cells, or appends a new row between the insert
 * notifications, so attached views grow in step.
 */
#include "discoveredboardlist.h"

DiscoveredBoardList::DiscoveredBoardList(QObject *parent) : QAbstractTableModel(parent)
{
}

void DiscoveredBoardList::record(const QString &address, const QString &sender, const QDateTime &when)
{
    if (address.isEmpty())
        return;
    // This is a linear search. Rows are only appended when no match exists, so each address
    // appears once and a repeat always finds its row.
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].address != address)
            continue;
        rows[row].sender = sender;
        rows[row].lastHeard = when;
        // Only the sender and the last-heard time can change, so the address column is left out of
        // the reported range.
        emit dataChanged(index(row, SenderColumn), index(row, LastHeardColumn));
        return;
    }
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append({address, sender, when});
    endInsertRows();
}

QString DiscoveredBoardList::addressAt(int row) const
{
    return row >= 0 && row < rows.size() ? rows[row].address : QString();
}

int DiscoveredBoardList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int DiscoveredBoardList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DiscoveredBoardList::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows.size())
        return QVariant();
    const Board &board = rows[index.row()];
    switch (index.column()) {
    case AddressColumn:
        return board.address;
    case SenderColumn:
        return board.sender;
    case LastHeardColumn:
        // This is display text only, to the second; the model keeps the QDateTime itself.
        return board.lastHeard.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return QVariant();
    }
}

QVariant DiscoveredBoardList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case AddressColumn:
        return tr("交换机IP");
    case SenderColumn:
        return tr("发送方");
    case LastHeardColumn:
        return tr("最后收到");
    default:
        return QVariant();
    }
}
