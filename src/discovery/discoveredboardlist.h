#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QVector>

// The boards discovery has heard since the program started, one row per
// announced address: the address, who sent it last and when it was last
// heard. A repeat only refreshes its row. GUI thread.
class DiscoveredBoardList : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { AddressColumn, SenderColumn, LastHeardColumn, ColumnCount };

    struct Board {
        QString address;
        QString sender;
        QDateTime lastHeard;
    };

    explicit DiscoveredBoardList(QObject *parent = nullptr);

    // Ignores an empty address, as the window does.
    void record(const QString &address, const QString &sender, const QDateTime &when);
    const QVector<Board> &boards() const { return rows; }
    QString addressAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<Board> rows;
};
