/*
 * Collects one console's lines through a lock-free queue that any thread may fill. Later the GUI
 * thread moves them into a capped row list. onCommandOutputReceived splits a chunk into trimmed,
 * non-empty, time-stamped lines and bulk-enqueues them. drainQueue moves queued lines into rows,
 * dropping the oldest beyond MaxRows, and reports removals before insertions. A mutex guards rows
 * against readers going through rowCount and data. updateVisibleWindow turns the scroll position
 * into a row range, and refreshVisibleRows emits one dataChanged over that range when a drain has
 * set dirty. clearLog and saveLogToFile work on the same rows under the same lock.
 */
#include "kelvarondutlogmodel.h"

#include "klog.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>

#include <algorithm>
#include <iterator>

namespace {

// The initial capacity passed to the concurrent queue's constructor.
constexpr std::size_t QueueCapacity = 2000;
// Size of the scratch vector clearLog dequeues into, and the largest count taken per dequeue
// there.
constexpr std::size_t DiscardBatch = 256;
const QString TimeFormat = QStringLiteral("hh:mm:ss.zzz");

// Checks ASCII directly: a space, or tab through carriage return (tab, line feed, vertical tab,
// form feed, CR). It asks QChar::isSpace only above 127.
bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r') || (u > 127 && c.isSpace());
}

} // namespace

KelvaronDUTLogModel::KelvaronDUTLogModel(QObject *parent)
    : QAbstractListModel(parent), queue(std::make_unique<Queue>(QueueCapacity))
{
}

KelvaronDUTLogModel::~KelvaronDUTLogModel() = default;

int KelvaronDUTLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    if (parent.isValid())
        return 0;
    QMutexLocker lock(&mutex);
    return rows.size();
}

QVariant KelvaronDUTLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ForegroundRole))
        return QVariant();
    QMutexLocker lock(&mutex);
    // Rechecked under the lock, because rows may have shrunk since the view built this index.
    if (index.row() >= rows.size())
        return QVariant();
    const LogEntry &entry = rows.at(index.row());
    // Error lines are red, all others black.
    if (role == Qt::ForegroundRole)
        return QColor(entry.isError ? Qt::red : Qt::black);
    return QStringLiteral("[%1] %2").arg(entry.timestamp.toString(TimeFormat), entry.text);
}

QString KelvaronDUTLogModel::rowText(int row) const
{
    // An out-of-range row gives an invalid index, so data returns an empty QVariant and this
    // returns an empty string.
    return data(index(row), Qt::DisplayRole).toString();
}

void KelvaronDUTLogModel::onCommandOutputReceived(const QString &output, bool isError)
{
    // Every line of one chunk gets the same arrival time.
    const QTime now = QTime::currentTime();
    // The lines of a chunk go in with one bulk enqueue: an implicit producer
    // is looked up once per call instead of once per line.
    thread_local std::vector<LogEntry> lines;
    lines.clear();
    const QChar *const begin = output.constData();
    const QChar *const end = begin + output.size();
    const QChar *lineStart = begin;
    while (lineStart < end) {
        // A CR before the LF is removed by the trimming below, since isBlank treats it as blank.
        // "a\r\n\n  b " yields "a" and "b"; the empty middle line is skipped.
        const QChar *lineEnd = std::find(lineStart, end, QLatin1Char('\n'));
        const QChar *first = lineStart;
        const QChar *last = lineEnd;
        while (first < last && isBlank(*first))
            ++first;
        while (last > first && isBlank(*(last - 1)))
            --last;
        if (last > first)
            lines.push_back(LogEntry{QString(first, static_cast<int>(last - first)), now, isError});
        // When lineEnd is end, this steps past end and the loop stops. A chunk ending in a line
        // feed therefore yields no extra empty line.
        lineStart = lineEnd + 1;
    }
    if (lines.empty())
        return;
    // The lines are moved into the queue. If the enqueue fails, none are queued, and one error
    // line is logged per lost line.
    if (!queue->enqueue_bulk(std::make_move_iterator(lines.begin()), lines.size())) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            klog::error("Log buffer overflow, message dropped");
    }
    // Frees the moved-from strings now while keeping the vector's capacity for the next call.
    lines.clear();
}

bool KelvaronDUTLogModel::drainQueue()
{
    // Only an estimate: the dequeue below may take fewer, and the count actually taken is what the
    // rest uses.
    const std::size_t pending = queue->size_approx();
    if (pending == 0)
        return false;
    batch.resize(pending);
    const std::size_t taken = queue->try_dequeue_bulk(batch.begin(), pending);
    if (taken == 0) {
        batch.clear();
        return false;
    }

    // Only the newest MaxRows of a batch can stay; older ones would be
    // inserted only to be pushed out again.
    const int keep = static_cast<int>(std::min<std::size_t>(taken, MaxRows));
    // For example, 12000 taken gives keep 10000 and from 2000, so the oldest 2000 of the batch are
    // never inserted.
    const std::size_t from = taken - static_cast<std::size_t>(keep);
    const int oldCount = rowCount();
    // For example, with 9500 rows and keep 800, drop is 300: rows 0–299 are removed, and the new
    // rows go in at 9200–9999.
    const int drop = std::max(0, oldCount + keep - MaxRows);

    // The mutex guards the list only: a view may read rows while it is told
    // of a change, and it reads through data(), which takes the same lock.
    if (drop > 0) {
        beginRemoveRows(QModelIndex(), 0, drop - 1);
        {
            QMutexLocker lock(&mutex);
            rows.remove(0, drop);
        }
        endRemoveRows();
    }
    // The new rows always go at the end, after what is left of the old ones.
    const int at = oldCount - drop;
    beginInsertRows(QModelIndex(), at, at + keep - 1);
    {
        QMutexLocker lock(&mutex);
        rows.reserve(at + keep);
        for (std::size_t i = from; i < taken; ++i)
            rows.append(std::move(batch[i]));
    }
    endInsertRows();
    // Moved-from entries are released; the vector keeps its capacity.
    batch.clear();

    // Makes the next refreshVisibleRows repaint the visible range.
    dirty = true;
    if (autoScroll)
        emit needScrollToBottom();
    // At the cap, drop equals keep, so this returns false even though the rows were replaced.
    return at + keep > oldCount;
}

// Maps the scroll bar's fraction onto rows. With 1000 rows and a viewport of 220 px, visible is
// 10. Scroll value 500 of maximum 1000 then gives first = 0.5 × 990 = 495 and lastVisible = 504.
void KelvaronDUTLogModel::updateVisibleWindow(int viewportHeight, int scrollValue, int scrollMaximum)
{
    const int count = rowCount();
    // At least one row, even for a viewport shorter than RowHeight.
    const int visible = std::max(1, viewportHeight / RowHeight);
    const int last = count - 1;
    int first = 0;
    int lastVisible = last;
    // When every row fits, the window stays at 0 to count−1.
    if (count - visible > 0) {
        if (scrollMaximum >= 1)
            first = static_cast<int>(static_cast<double>(scrollValue) / scrollMaximum * (count - visible));
        lastVisible = std::min(last, first + visible - 1);
    }
    // With no rows, both bounds end up 0.
    firstVisibleRow = count == 0 ? 0 : std::clamp(first, 0, last);
    lastVisibleRow = std::max(firstVisibleRow, std::min(lastVisible, last));
    // Auto-scroll holds only at the exact bottom. Any scroll up turns it off until the bar is back
    // at its maximum.
    autoScroll = scrollValue == scrollMaximum;
}

void KelvaronDUTLogModel::refreshVisibleRows()
{
    // Nothing was drained since the last repaint, so nothing is emitted.
    if (!dirty)
        return;
    const int count = rowCount();
    if (count == 0)
        return;
    // Clamped again, because the rows may have shrunk since the window was computed.
    const int first = std::clamp(firstVisibleRow, 0, count - 1);
    const int last = std::min(lastVisibleRow, count - 1);
    if (last >= first)
        emit dataChanged(index(first), index(last));
    dirty = false;
}

void KelvaronDUTLogModel::clearLog()
{
    // Emptied in place, never replaced: a producer on another thread may be
    // inside enqueue at this moment. Bounded by what was queued at the call,
    // so a producer that never stops cannot keep the GUI thread here.
    std::vector<LogEntry> sink(DiscardBatch);
    // Discards only what was queued when the call began; a producer that keeps enqueueing cannot
    // hold the loop.
    std::size_t left = queue->size_approx();
    while (left > 0) {
        const std::size_t n = queue->try_dequeue_bulk(sink.begin(), std::min(left, DiscardBatch));
        // Nothing could be taken right now, so the loop stops rather than spin.
        if (n == 0)
            break;
        left -= std::min(n, left);
    }
    // An empty list is not reset, so the view is not disturbed.
    if (rowCount() == 0)
        return;
    // One reset instead of a removal report per row.
    beginResetModel();
    {
        QMutexLocker lock(&mutex);
        rows.clear();
    }
    endResetModel();
}

bool KelvaronDUTLogModel::saveLogToFile(const QString &path) const
{
    QFile file(path);
    // Truncate replaces an existing file. Text mode writes each '\n' as the platform's line
    // ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        klog::error("Cannot open {} to save the console log: {}", klog::text(path), klog::text(file.errorString()));
        return false;
    }
    QTextStream out(&file);
    // Fixed identification values and a title, then one line per row.
    out << buildLogFileHeader(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"), QStringLiteral("tolvar"),
                              QStringLiteral("windows"), QStringLiteral("Vorn Bench"));
    {
        // Rows are read under the lock that data() uses. Lines still in the queue are not written.
        QMutexLocker lock(&mutex);
        for (const LogEntry &entry : rows)
            out << (entry.isError ? QStringLiteral("[错误] ") : QStringLiteral("[信息] ")) << '['
                << entry.timestamp.toString(TimeFormat) << "] " << entry.text << '\n';
    }
    // QTextStream buffers, so write errors show only after this flush.
    out.flush();
    // A full disk shows only here; the caller must not report success then.
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        klog::error("Cannot write the console log {}: {}", klog::text(path), klog::text(file.errorString()));
        return false;
    }
    // Closing can still fail; its error becomes the result.
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Builds a block of 80 '#' characters, seven "name: value" fields each indented by four tabs, and
// the rule again. The title and a blank line follow unless the title is empty. Blanks pad each
// name so values start further right; for "Author", 6 + 35 gives 41 characters.
QString KelvaronDUTLogModel::buildLogFileHeader(const QString &softwareName, const QString &version,
                                                const QString &author, const QString &platform,
                                                const QString &title)
{
    const QString rule(80, QLatin1Char('#'));
    auto field = [](const char *name, int blanks, const QString &value) {
        return QStringLiteral("\t\t\t\t%1: %2\n").arg(QLatin1String(name), QString(blanks, QLatin1Char(' ')) + value);
    };
    QString header = rule + QLatin1Char('\n');
    header += field("Software Name", 28, softwareName);
    header += field("Software Version", 25, version);
    header += field("Author", 35, author);
    // __DATE__ and __TIME__ are the compiler's build date and time for this source file.
    header += field("Compilation Date", 25, QStringLiteral(__DATE__));
    header += field("Compilation Time", 25, QStringLiteral(__TIME__));
    header += field("Running Platform", 25, platform);
    header += field("Running Time", 30,
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    header += rule + QStringLiteral("\n\n");
    if (!title.isEmpty())
        header += title + QStringLiteral("\n\n");
    return header;
}
