#pragma once

#include <QAbstractListModel>
#include <QMutex>
#include <QString>
#include <QTime>
#include <QVector>

#include <concurrentqueue.h>

#include <memory>

// The lines of one DUT console: command output, error output and the
// console's own messages, newest last, at most MaxRows of them.
//
// Producers hand in whole chunks (onCommandOutputReceived, any thread, no
// lock: one enqueue per line). The GUI thread moves queued lines into the
// rows in batches (drainQueue, every 100 ms) and repaints only the visible
// rows (refreshVisibleRows, every 500 ms); the view never gets a call per
// line. Everything but onCommandOutputReceived runs on the GUI thread.
class KelvaronDUTLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct LogEntry {
        QString text;
        QTime timestamp;
        bool isError = false;
    };

    static constexpr int MaxRows = 10000;
    static constexpr int RowHeight = 22;

    explicit KelvaronDUTLogModel(QObject *parent = nullptr);
    ~KelvaronDUTLogModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // True when the row count grew. Rows that the cap pushes out are reported
    // as removed before the new ones are reported as inserted.
    bool drainQueue();
    void refreshVisibleRows();
    void updateVisibleWindow(int viewportHeight, int scrollValue, int scrollMaximum);
    // Discards the lines not yet drained and every row. Safe while another
    // thread enqueues: what it adds after the call shows as usual.
    void clearLog();
    // False, writing nothing, when the file cannot be opened; lines not yet
    // drained are not written.
    bool saveLogToFile(const QString &path) const;
    static QString buildLogFileHeader(const QString &softwareName, const QString &version, const QString &author,
                                      const QString &platform, const QString &title);

    bool isAutoScroll() const { return autoScroll; }
    bool isDirty() const { return dirty; }
    int visibleFirstRow() const { return firstVisibleRow; }
    int visibleLastRow() const { return lastVisibleRow; }
    // "[hh:mm:ss.zzz] text" of a row; empty outside the list.
    QString rowText(int row) const;

signals:
    void needScrollToBottom();

public slots:
    // Any thread. Cuts the chunk at line feeds, trims each line and queues the
    // non-empty ones, all stamped with the time of arrival.
    void onCommandOutputReceived(const QString &output, bool isError = false);

private:
    using Queue = moodycamel::ConcurrentQueue<LogEntry>;

    std::unique_ptr<Queue> queue;
    mutable QMutex mutex;
    QVector<LogEntry> rows;
    std::vector<LogEntry> batch;
    int firstVisibleRow = 0;
    int lastVisibleRow = 30;
    bool autoScroll = true;
    bool dirty = false;
};

Q_DECLARE_TYPEINFO(KelvaronDUTLogModel::LogEntry, Q_MOVABLE_TYPE);
