// The console's output buffer: whole lines across chunk boundaries, the two
// streams kept apart, and the bound on what a flood leaves behind.

#include "consoleoutputbuffer.h"

#include <QtTest>

namespace {

// "E:" marks error pieces; partial pieces are taken after the lines.
QStringList drain(ConsoleOutputBuffer &buffer, bool withPartial)
{
    QStringList out;
    // Each piece becomes one string, prefixed with "E:" when it came from the error stream, so one
    // list comparison checks text, stream and order together.
    auto take = [&out](const QVector<ConsoleOutputBuffer::Piece> &pieces) {
        for (const ConsoleOutputBuffer::Piece &p : pieces)
            out << (p.isError ? QStringLiteral("E:") : QString()) + p.text;
    };
    // Complete lines are taken before the partial pieces, so any unterminated text lands at the
    // end of the returned list.
    take(buffer.takeLines());
    if (withPartial)
        take(buffer.takePartial());
    return out;
}

} // namespace

class TestConsoleOutputBuffer : public QObject
{
    Q_OBJECT

private slots:
    void splitAtEveryBoundary();
    void streamsKeptApart();
    void partialWaitsForItsFeed();
    void floodKeepsNewestLines_data();
    void floodKeepsNewestLines();
    void endlessLineIsCut();
};

void TestConsoleOutputBuffer::splitAtEveryBoundary()
{
    const QString text = QStringLiteral("1\n22\n\n333\n4444");
    // Every pair of cut points a ≤ b over the 14 characters is tried, 120 splits in all, including
    // cuts that leave an empty first, middle or last chunk.
    for (int a = 0; a <= text.size(); ++a) {
        for (int b = a; b <= text.size(); ++b) {
            ConsoleOutputBuffer buffer(100);
            buffer.append(text.left(a), false);
            buffer.append(text.mid(a, b - a), false);
            buffer.append(text.mid(b), false);
            // However the text was cut, the complete lines of one stream come back as a single
            // piece, and only "4444", which has no feed, stays partial.
            QCOMPARE(drain(buffer, true), (QStringList{"1\n22\n\n333\n", "4444"}));
        }
    }
}

void TestConsoleOutputBuffer::streamsKeptApart()
{
    ConsoleOutputBuffer buffer(100);
    buffer.append(QStringLiteral("out a\nout "), false);
    // The error chunk arrives while "out " is still open on the output stream; the expected list
    // shows that it does not close that partial line.
    buffer.append(QStringLiteral("err a\n"), true);
    buffer.append(QStringLiteral("b\n"), false);
    buffer.append(QStringLiteral("err b\n"), true);
    // Pieces come out in the order their lines were completed: "out b\n" follows "err a\n" because
    // its feed only arrives in the third append.
    QCOMPARE(drain(buffer, true), (QStringList{"out a\n", "E:err a\n", "out b\n", "E:err b\n"}));
    QVERIFY(!buffer.hasLines());
    QVERIFY(!buffer.hasPartial());
}

void TestConsoleOutputBuffer::partialWaitsForItsFeed()
{
    ConsoleOutputBuffer buffer(100);
    buffer.append(QStringLiteral("Password: "), false);
    QVERIFY(!buffer.hasLines());
    QVERIFY(buffer.hasPartial());
    // Without a feed nothing counts as a line, and leaving out the partial pieces leaves
    // "Password: " in the buffer for the next drain.
    QCOMPARE(drain(buffer, false), QStringList{});
    buffer.append(QStringLiteral("warn"), true);
    // The unterminated error text does not push the output partial into the lines; both come back
    // from takePartial, the output one first here.
    QCOMPARE(drain(buffer, true), (QStringList{"Password: ", "E:warn"}));
}

void TestConsoleOutputBuffer::floodKeepsNewestLines_data()
{
    // Every row appends more lines than the bound of 1000: 2500, 2800, 3000 and 4500 lines in all.
    QTest::addColumn<int>("chunkLines");
    QTest::addColumn<int>("chunks");
    QTest::newRow("one line per chunk") << 1 << 2500;
    QTest::newRow("small chunks") << 7 << 400;
    QTest::newRow("one big chunk") << 3000 << 1;
    QTest::newRow("chunks bigger than the bound") << 1500 << 3;
}

void TestConsoleOutputBuffer::floodKeepsNewestLines()
{
    QFETCH(int, chunkLines);
    QFETCH(int, chunks);
    const int bound = 1000;
    ConsoleOutputBuffer buffer(bound);
    int n = 0;
    for (int c = 0; c < chunks; ++c) {
        QString chunk;
        for (int i = 0; i < chunkLines; ++i)
            chunk += QString::number(++n) + QLatin1Char('\n');
        // Odd chunks go to the error stream, so the bound is checked across both streams together;
        // the single big chunk stays on the output stream.
        buffer.append(chunk, c % 2 == 1);
    }
    QStringList lines;
    // A piece may hold many lines, so pieces are split at feeds before the lines are counted.
    for (const ConsoleOutputBuffer::Piece &p : buffer.takeLines())
        lines += p.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the newest lines survive: for "small chunks" n is 2800, so 1000 lines are left,
    // numbered 1801 to 2800, and 1800 are reported as dropped.
    QCOMPARE(lines.size(), qMin(bound, n));
    QCOMPARE(lines.first().toInt(), n - lines.size() + 1);
    QCOMPARE(lines.last().toInt(), n);
    QCOMPARE(buffer.droppedLines(), qint64(n - lines.size()));
}

void TestConsoleOutputBuffer::endlessLineIsCut()
{
    // Twenty blocks of 4096 characters with no feed give one line of 81920 characters against a
    // bound of 10.
    ConsoleOutputBuffer buffer(10);
    const QString block(4096, QLatin1Char('z'));
    for (int i = 0; i < 20; ++i)
        buffer.append(block, false);
    QVERIFY(buffer.hasLines());
    const QVector<ConsoleOutputBuffer::Piece> lines = buffer.takeLines();
    // The over-long partial is handed out as one completed piece, longer than MaxPartialChars and
    // closed with a feed.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().text.size() > ConsoleOutputBuffer::MaxPartialChars);
    QVERIFY(lines.first().text.endsWith(QLatin1Char('\n')));
}

QTEST_GUILESS_MAIN(TestConsoleOutputBuffer)
#include "tst_consoleoutputbuffer.moc"
