// The DUT log model: line cutting, the drain and its cap, the visible window,
// clearing and the saved file.

#include "kelvarondutlogmodel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Row texts without their timestamp, so tests compare only what was received.
QStringList texts(const KelvaronDUTLogModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.rowText(i).mid(15); // after "[hh:mm:ss.zzz] "
    return out;
}

// Builds "line from" to "line to", both ends included and each ending in a feed; numbered(1, 3)
// gives three lines.
QString numbered(int from, int to)
{
    QString chunk;
    for (int i = from; i <= to; ++i)
        chunk += QStringLiteral("line %1\n").arg(i);
    return chunk;
}

} // namespace

class TestKelvaronDutLogModel : public QObject
{
    Q_OBJECT

private slots:
    void chunkToRows_data();
    void chunkToRows();
    void chunkSplitAnywhereKeepsEveryCharacter();
    void drainKeepsOrderAndReportsGrowth();
    void cap_data();
    void cap();
    void dataRoles();
    void clearDiscardsQueuedLines();
    void clearWhileAnotherThreadWrites();
    void refreshWaitsForRows();
    void refreshCoversVisibleWindowOnly();
    void visibleWindow_data();
    void visibleWindow();
    void scrollingUpStopsAutoScroll();
    void saveWritesHeaderTitleAndRows();
    void saveFailsForUnwritablePath();
    void headerLayout();
};

void TestKelvaronDutLogModel::chunkToRows_data()
{
    // Each line is trimmed of blanks and carriage returns, lines left empty are dropped, and a
    // last line with no feed still becomes a row.
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("text, empty line, blanks") << "hello\n\n    \n" << QStringList{"hello"};
    QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("no final feed") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("surrounding blanks") << "  \t x y \t\n" << QStringList{"x y"};
    QTest::newRow("only feeds") << "\n\n\n" << QStringList{};
    QTest::newRow("chinese") << "连接已恢复。\n" << QStringList{"连接已恢复。"};
}

void TestKelvaronDutLogModel::chunkToRows()
{
    QFETCH(QString, chunk);
    QFETCH(QStringList, rows);
    KelvaronDUTLogModel model;
    // The tester checks every signal the model sends against its row counts while the test runs.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.onCommandOutputReceived(chunk);
    // drainQueue() reports true only when rows were added, so an empty or all-blank chunk gives
    // false.
    QCOMPARE(model.drainQueue(), !rows.isEmpty());
    QCOMPARE(texts(model), rows);
}

void TestKelvaronDutLogModel::chunkSplitAnywhereKeepsEveryCharacter()
{
    // The model cuts each chunk by itself: a chunk boundary is a line
    // boundary (the console joins split lines before they get here).
    const QString text = QStringLiteral("alpha\nbeta gamma\n");
    // All 18 cut points of the 17-character text, both ends included.
    for (int at = 0; at <= text.size(); ++at) {
        KelvaronDUTLogModel model;
        model.onCommandOutputReceived(text.left(at));
        model.onCommandOutputReceived(text.mid(at));
        model.drainQueue();
        // A cut inside a word yields two rows, so the rows are joined and spaces removed; only the
        // characters, in order, are compared.
        QCOMPARE(texts(model).join(QString()).remove(QLatin1Char(' ')),
                 QStringLiteral("alphabetagamma"));
    }
}

void TestKelvaronDutLogModel::drainKeepsOrderAndReportsGrowth()
{
    KelvaronDUTLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy scroll(&model, &KelvaronDUTLogModel::needScrollToBottom);
    // An empty queue drains to false and asks for no scroll.
    QVERIFY(!model.drainQueue());
    QCOMPARE(scroll.count(), 0);
    model.onCommandOutputReceived(numbered(1, 3));
    model.onCommandOutputReceived(QStringLiteral("oops\n"), true);
    QCOMPARE(model.rowCount(), 0); // nothing reaches the rows before a drain
    QVERIFY(model.drainQueue());
    // The error chunk is queued with the output lines and keeps its place after them.
    QCOMPARE(texts(model), (QStringList{"line 1", "line 2", "line 3", "oops"}));
    // The whole drain is one insertion of rows 0 to 3, not one per line or per chunk.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 3);
    // Auto scroll is on from the start, so the drain asks once to scroll to the bottom.
    QCOMPARE(scroll.count(), 1);
    // The drain marks the model dirty for the next refreshVisibleRows().
    QVERIFY(model.isDirty());
}

void TestKelvaronDutLogModel::cap_data()
{
    QTest::addColumn<QList<int>>("drains"); // lines per drain
    // Lines per drain add up to 10005 in the first four rows and 24005 in the last, each enough to
    // fill the cap, reached in one batch or in several.
    QTest::newRow("one batch over the cap") << QList<int>{10005};
    QTest::newRow("full, then five") << QList<int>{10000, 5};
    QTest::newRow("nearly full, then seven") << QList<int>{9998, 7};
    QTest::newRow("batches of 3000") << QList<int>{3000, 3000, 3000, 1005};
    QTest::newRow("two batches over the cap") << QList<int>{12000, 12005};
}

void TestKelvaronDutLogModel::cap()
{
    QFETCH(QList<int>, drains);
    KelvaronDUTLogModel model;
    // Checks that every removal and insertion is reported as it happens:
    // rows pushed out by the cap included.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int next = 1;
    for (int lines : drains) {
        model.onCommandOutputReceived(numbered(next, next + lines - 1));
        // Each batch carries on the numbering, so after the loop next - 1 is the number of lines
        // sent.
        next += lines;
        model.drainQueue();
    }
    const int total = next - 1;
    QCOMPARE(model.rowCount(), KelvaronDUTLogModel::MaxRows);
    // The oldest rows go first: with total lines sent, the kept rows run from total − MaxRows + 1
    // up to total.
    QCOMPARE(texts(model).first(), QStringLiteral("line %1").arg(total - KelvaronDUTLogModel::MaxRows + 1));
    QCOMPARE(texts(model).last(), QStringLiteral("line %1").arg(total));
}

void TestKelvaronDutLogModel::dataRoles()
{
    KelvaronDUTLogModel model;
    // Taken before the lines arrive, so the row's stamp can be checked to lie within two seconds
    // of it.
    const QTime before = QTime::currentTime();
    model.onCommandOutputReceived(QStringLiteral("fine\n"));
    model.onCommandOutputReceived(QStringLiteral("bad\n"), true);
    model.drainQueue();
    const QString shown = model.data(model.index(0), Qt::DisplayRole).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] fine$")).match(shown).hasMatch(),
             qPrintable(shown));
    // mid(1, 12) skips the opening bracket and takes "hh:mm:ss.zzz".
    const QTime stamp = QTime::fromString(shown.mid(1, 12), QStringLiteral("hh:mm:ss.zzz"));
    QVERIFY(qAbs(before.msecsTo(stamp)) < 2000);
    // Output rows are black and error rows red; EditRole gives nothing, nor does a row past the
    // end or an invalid index.
    QCOMPARE(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(model.data(model.index(1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!model.data(model.index(0), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(2), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // A flat list: a row has no children.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

void TestKelvaronDutLogModel::clearDiscardsQueuedLines()
{
    KelvaronDUTLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.onCommandOutputReceived(numbered(1, 2));
    model.drainQueue();
    model.onCommandOutputReceived(numbered(3, 4));
    model.clearLog();
    QCOMPARE(model.rowCount(), 0);
    // Nothing is left queued, so the drain adds nothing.
    QVERIFY(!model.drainQueue());
    model.onCommandOutputReceived(numbered(5, 5));
    model.drainQueue();
    QCOMPARE(texts(model), QStringList{"line 5"});
}

void TestKelvaronDutLogModel::clearWhileAnotherThreadWrites()
{
    // Producers may sit on any thread: clearing must never pull the queue
    // from under one of them.
    KelvaronDUTLogModel model;
    std::atomic<bool> stop{false};
    // The producer thread calls onCommandOutputReceived in a loop while this thread drains and
    // clears 2000 times.
    std::thread producer([&] {
        int i = 0;
        // The comma expression raises i by two after each chunk, so each number is sent once and
        // in increasing order.
        while (!stop)
            model.onCommandOutputReceived(QStringLiteral("line %1\nline %2\n").arg(i).arg(i + 1)), i += 2;
    });
    for (int round = 0; round < 2000; ++round) {
        model.drainQueue();
        model.clearLog();
    }
    stop = true;
    producer.join();
    // One last drain after the producer stops picks up whatever it queued after the last clear.
    model.drainQueue();
    // Lines of one producer keep their order, whatever was cleared.
    const QStringList rows = texts(model);
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows.at(i - 1).mid(5).toInt() < rows.at(i).mid(5).toInt());
}

void TestKelvaronDutLogModel::refreshWaitsForRows()
{
    KelvaronDUTLogModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // With no rows there is nothing to repaint, so no dataChanged.
    model.refreshVisibleRows();
    QCOMPARE(changed.count(), 0);
    // A drain that moved lines, then a clear: the list is empty and the flag
    // must stay set for the first rows that come.
    model.onCommandOutputReceived(QStringLiteral("x\n"));
    model.drainQueue();
    model.clearLog();
    model.refreshVisibleRows();
    QCOMPARE(changed.count(), 0);
    QVERIFY(model.isDirty());
    model.onCommandOutputReceived(QStringLiteral("y\n"));
    model.drainQueue();
    // Now there are rows: one dataChanged, and the dirty flag is cleared.
    model.refreshVisibleRows();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!model.isDirty());
    model.refreshVisibleRows(); // nothing new
    QCOMPARE(changed.count(), 1);
}

void TestKelvaronDutLogModel::refreshCoversVisibleWindowOnly()
{
    KelvaronDUTLogModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.onCommandOutputReceived(numbered(1, 100));
    model.drainQueue();
    // Ten rows high and scrolled half way down a range of 100: of 100 rows, 90 lie beyond the ten
    // that fit, and half of that puts the first row at 45.
    model.updateVisibleWindow(10 * KelvaronDUTLogModel::RowHeight, 50, 100);
    model.refreshVisibleRows();
    QCOMPARE(changed.count(), 1);
    // The change covers rows 45 to 54 only, not the whole list.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 45);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 54);
}

void TestKelvaronDutLogModel::visibleWindow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("autoScroll");
    // A height of 220 holds ten rows and 230 still ten, so a row that would be only partly shown
    // is not counted; in each row auto scroll is on exactly when value equals maximum, including a
    // range of 0 to 0.
    QTest::newRow("empty") << 0 << 220 << 0 << 0 << 0 << 0 << true;
    QTest::newRow("fewer rows than fit") << 5 << 220 << 0 << 0 << 0 << 4 << true;
    QTest::newRow("top") << 100 << 220 << 0 << 1000 << 0 << 9 << false;
    // Middle: 90 rows lie beyond the ten that fit, and half way down the range puts the first
    // shown row at 45.
    QTest::newRow("middle") << 100 << 220 << 500 << 1000 << 45 << 54 << false;
    QTest::newRow("bottom") << 100 << 220 << 1000 << 1000 << 90 << 99 << true;
    QTest::newRow("no range yet") << 100 << 220 << 0 << 0 << 0 << 9 << true;
    // A viewport shorter than one row still shows one, the last row when at the bottom.
    QTest::newRow("tiny viewport") << 100 << 5 << 1000 << 1000 << 99 << 99 << true;
    QTest::newRow("partial row height") << 100 << 230 << 1000 << 1000 << 90 << 99 << true;
}

void TestKelvaronDutLogModel::visibleWindow()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, autoScroll);
    KelvaronDUTLogModel model;
    // Drained only when there are rows, since an empty chunk adds nothing.
    if (rows > 0) {
        model.onCommandOutputReceived(numbered(1, rows));
        model.drainQueue();
    }
    model.updateVisibleWindow(height, value, maximum);
    QCOMPARE(model.visibleFirstRow(), first);
    QCOMPARE(model.visibleLastRow(), last);
    QCOMPARE(model.isAutoScroll(), autoScroll);
}

void TestKelvaronDutLogModel::scrollingUpStopsAutoScroll()
{
    KelvaronDUTLogModel model;
    QSignalSpy scroll(&model, &KelvaronDUTLogModel::needScrollToBottom);
    model.onCommandOutputReceived(numbered(1, 50));
    model.drainQueue();
    // Auto scroll starts on, so the first drain asks to scroll.
    QCOMPARE(scroll.count(), 1);
    // Scrolled to 10 of 800, away from the bottom: auto scroll turns off and the next drain asks
    // nothing.
    model.updateVisibleWindow(220, 10, 800);
    model.onCommandOutputReceived(numbered(51, 60));
    model.drainQueue();
    QCOMPARE(scroll.count(), 1);
    // Back at the bottom, auto scroll returns and the following drain asks again.
    model.updateVisibleWindow(220, 800, 800);
    model.onCommandOutputReceived(numbered(61, 70));
    model.drainQueue();
    QCOMPARE(scroll.count(), 2);
}

void TestKelvaronDutLogModel::saveWritesHeaderTitleAndRows()
{
    QTemporaryDir dir;
    KelvaronDUTLogModel model;
    model.onCommandOutputReceived(QStringLiteral("64 bytes from 10.0.0.1\n"));
    model.onCommandOutputReceived(QStringLiteral("connect failed\n"), true);
    model.drainQueue();
    // Received but not drained, so it must not appear in the file.
    model.onCommandOutputReceived(QStringLiteral("still queued\n"));
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QVERIFY(model.saveLogToFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 15); // 9 header lines, empty, title, empty, 2 rows, the final feed
    // The header opens and closes with a row of 80 '#', then come a blank line, the title and
    // another blank line before the rows.
    QCOMPARE(lines.at(0), QString(80, QLatin1Char('#')));
    QCOMPARE(lines.at(8), QString(80, QLatin1Char('#')));
    QCOMPARE(lines.at(9), QString());
    QCOMPARE(lines.at(10), QStringLiteral("Vorn Bench"));
    QCOMPARE(lines.at(11), QString());
    // Each row is tagged by level, [信息] for output and [错误] for errors, then its timestamp and
    // text.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[信息\\] \\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] 64 bytes from 10.0.0.1$"))
                 .match(lines.at(12)).hasMatch(), qPrintable(lines.at(12)));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[错误\\] \\[[0-9:.]{12}\\] connect failed$")).match(lines.at(13)).hasMatch(),
             qPrintable(lines.at(13)));
    QCOMPARE(lines.at(14), QString());
}

void TestKelvaronDutLogModel::saveFailsForUnwritablePath()
{
    QTemporaryDir dir;
    KelvaronDUTLogModel model;
    model.onCommandOutputReceived(QStringLiteral("x\n"));
    model.drainQueue();
    // A path whose folder is missing and a path that is a folder both fail.
    QVERIFY(!model.saveLogToFile(dir.filePath(QStringLiteral("missing/folder/log.txt"))));
    QVERIFY(!model.saveLogToFile(dir.path())); // a folder
    // /dev/full opens but every write to it fails for lack of space, so the result must reflect
    // the write and not only the open.
    if (QFile::exists(QStringLiteral("/dev/full")))
        QVERIFY(!model.saveLogToFile(QStringLiteral("/dev/full"))); // a full disk
}

void TestKelvaronDutLogModel::headerLayout()
{
    // Name, version, author and platform are placed as given; the fifth argument is left empty
    // here.
    const QString header = KelvaronDUTLogModel::buildLogFileHeader(
        QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"), QStringLiteral("tolvar"),
        QStringLiteral("windows"), QString());
    // The header ends in two feeds, so splitting gives 11 parts, the last two empty.
    const QStringList lines = header.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 11); // 9 lines, the empty one, the end
    // Each field line starts with four tabs, then the label, then a fixed run of spaces for that
    // label, then the value.
    QCOMPARE(lines.at(1), QStringLiteral("\t\t\t\tSoftware Name: ") + QString(28, ' ') + QStringLiteral("KelvaronSuite"));
    QCOMPARE(lines.at(2), QStringLiteral("\t\t\t\tSoftware Version: ") + QString(25, ' ') + QStringLiteral("v1.6.3"));
    QCOMPARE(lines.at(3), QStringLiteral("\t\t\t\tAuthor: ") + QString(35, ' ') + QStringLiteral("tolvar"));
    // Date and time vary, so they are matched by shape: a date like "Mmm dd yyyy" with the day
    // padded by a blank, then hh:mm:ss.
    QVERIFY(QRegularExpression(QStringLiteral("^\t\t\t\tCompilation Date: {26}[A-Z][a-z]{2} [ 0-9]\\d \\d{4}$")).match(lines.at(4)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\t\t\t\tCompilation Time: {26}\\d\\d:\\d\\d:\\d\\d$")).match(lines.at(5)).hasMatch());
    QCOMPARE(lines.at(6), QStringLiteral("\t\t\t\tRunning Platform: ") + QString(25, ' ') + QStringLiteral("windows"));
    // Running time is shaped yyyy-MM-dd hh:mm:ss.
    QVERIFY(QRegularExpression(QStringLiteral("^\t\t\t\tRunning Time: {31}\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(lines.at(7)).hasMatch());
    QCOMPARE(lines.at(9), QString());
    QCOMPARE(lines.at(10), QString());
}

QTEST_GUILESS_MAIN(TestKelvaronDutLogModel)
#include "tst_kelvarondutlogmodel.moc"
