// The queue between the pumped channel and the reader: markers in front of
// every stretch, never a cut marker or character, and the held-back tail of a
// character that arrives in two reads.

#include "sshoutputqueue.h"

#include <QtTest>

#include <string>

class TestSshOutputQueue : public QObject
{
    Q_OBJECT

private slots:
    void marksEachStretch();
    void sameStreamMerges();
    void continuationHasNoMarker();
    void neverCutsACharacter_data();
    void neverCutsACharacter();
    void holdsBackPartialCharacter();
    void flushReleasesPartialCharacter();
    void smallBufferWaitsForMarker();
    void pendingCountsPayload();
    void eventMarkerStandsAlone_data();
    void eventMarkerStandsAlone();
};

// Takes everything in chunks of the given size; guard bytes behind the chunk
// catch a take() that writes past its buffer.
static std::string takeAll(SshOutputQueue &q, std::size_t chunk)
{
    std::string all;
    const std::string guard(8, '#');
    std::string buffer(chunk, '\0');
    buffer += guard;
    for (;;) {
        const std::size_t n = q.take(&buffer[0], chunk);
        if (n > chunk || buffer.compare(chunk, guard.size(), guard) != 0)
            return "<overrun>";
        if (n == 0)
            break;
        all.append(buffer.data(), n);
    }
    return all;
}

void TestSshOutputQueue::marksEachStretch()
{
    SshOutputQueue q;
    q.append(SshOutputQueue::Out, "o1\n", 3);
    q.append(SshOutputQueue::Err, "e1\n", 3);
    q.append(SshOutputQueue::Out, "o2\n", 3);
    QCOMPARE(takeAll(q, 4096), std::string("[out] o1\n[err] e1\n[out] o2\n"));
    QVERIFY(q.empty());
}

void TestSshOutputQueue::sameStreamMerges()
{
    SshOutputQueue q;
    q.append(SshOutputQueue::Err, "a", 1);
    q.append(SshOutputQueue::Err, "b", 1);
    QCOMPARE(takeAll(q, 4096), std::string("[err] ab"));
}

void TestSshOutputQueue::continuationHasNoMarker()
{
    SshOutputQueue q;
    const std::string payload(30, 'x');
    q.append(SshOutputQueue::Err, payload.data(), payload.size());
    char buffer[16];
    const std::size_t first = q.take(buffer, sizeof buffer);
    QCOMPARE(std::string(buffer, first), "[err] " + std::string(10, 'x'));
    const std::size_t second = q.take(buffer, sizeof buffer);
    QCOMPARE(std::string(buffer, second), std::string(16, 'x'));
}

void TestSshOutputQueue::neverCutsACharacter_data()
{
    QTest::addColumn<int>("chunk");
    for (int chunk : {10, 11, 12, 13, 17, 64})
        QTest::newRow(qPrintable(QStringLiteral("chunk %1").arg(chunk))) << chunk;
}

void TestSshOutputQueue::neverCutsACharacter()
{
    QFETCH(int, chunk);
    // Two-, three- and four-byte characters mixed with ASCII.
    const QString text = QString::fromUtf8("aé中𝄞b中中é𝄞𝄞ccc中");
    const QByteArray utf8 = text.toUtf8();
    SshOutputQueue q;
    q.append(SshOutputQueue::Out, utf8.constData(), static_cast<std::size_t>(utf8.size()));

    QString decoded;
    std::string buffer(static_cast<std::size_t>(chunk), '\0');
    for (;;) {
        const std::size_t n = q.take(&buffer[0], buffer.size());
        if (n == 0)
            break;
        const QString part = QString::fromUtf8(buffer.data(), static_cast<int>(n));
        QVERIFY2(!part.contains(QChar::ReplacementCharacter), "a chunk ended inside a character");
        decoded += part;
    }
    QCOMPARE(decoded, QStringLiteral("[out] ") + text);
}

void TestSshOutputQueue::holdsBackPartialCharacter()
{
    const QByteArray han = QString::fromUtf8("中").toUtf8(); // three bytes
    SshOutputQueue q;
    q.append(SshOutputQueue::Out, "x", 1);
    q.append(SshOutputQueue::Out, han.constData(), 1);
    QCOMPARE(takeAll(q, 4096), std::string("[out] x"));
    QVERIFY(!q.empty()); // the lead byte waits
    q.append(SshOutputQueue::Out, han.constData() + 1, 2);
    QCOMPARE(QString::fromStdString(takeAll(q, 4096)), QString::fromUtf8("[out] 中"));
    QVERIFY(q.empty());
}

void TestSshOutputQueue::flushReleasesPartialCharacter()
{
    SshOutputQueue q;
    const char lead = static_cast<char>(0xE4);
    q.append(SshOutputQueue::Err, &lead, 1);
    QCOMPARE(takeAll(q, 4096), std::string());
    q.flush();
    QCOMPARE(takeAll(q, 4096), std::string("[err] ") + lead);
}

void TestSshOutputQueue::smallBufferWaitsForMarker()
{
    SshOutputQueue q;
    q.append(SshOutputQueue::Out, "abcdefgh", 8);
    q.append(SshOutputQueue::Err, "zzzz", 4);
    char buffer[17];
    // Marker and output take 14 bytes; the error marker does not fit into
    // the 3 left, so that stretch waits for the next call.
    const std::size_t n = q.take(buffer, sizeof buffer);
    QCOMPARE(std::string(buffer, n), std::string("[out] abcdefgh"));
    const std::size_t m = q.take(buffer, sizeof buffer);
    QCOMPARE(std::string(buffer, m), std::string("[err] zzzz"));
}

void TestSshOutputQueue::pendingCountsPayload()
{
    SshOutputQueue q;
    q.append(SshOutputQueue::Out, "12345", 5);
    q.append(SshOutputQueue::Err, "678", 3);
    QCOMPARE(q.pending(), std::size_t(8));
    char buffer[12];
    QCOMPARE(q.take(buffer, sizeof buffer), std::size_t(11)); // "[out] 12345"
    QCOMPARE(q.pending(), std::size_t(3));
    q.clear();
    QCOMPARE(q.pending(), std::size_t(0));
    QVERIFY(q.empty());
}

void TestSshOutputQueue::eventMarkerStandsAlone_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("one read") << 4096;
    QTest::newRow("just the marker fits") << 13;
    QTest::newRow("small reads") << 16;
}

// The reconnection marker sits between the output before and after the drop;
// it is never cut, and the stream after it carries its marker again, so the
// reader never takes the marker for output or output for a continuation.
void TestSshOutputQueue::eventMarkerStandsAlone()
{
    QFETCH(int, chunk);
    SshOutputQueue q;
    q.append(SshOutputQueue::Out, "before\n", 7);
    q.appendEvent("[reconnected]");
    q.append(SshOutputQueue::Out, "after\n", 6);
    const std::string all = takeAll(q, static_cast<std::size_t>(chunk));
    QCOMPARE(all, std::string("[out] before\n[reconnected][out] after\n"));
    QVERIFY(q.empty());

    // A buffer too small for the marker takes nothing rather than a piece.
    q.appendEvent("[reconnected]");
    char small[8];
    QCOMPARE(q.take(small, sizeof small), std::size_t(0));
    QVERIFY(!q.empty());
}

QTEST_APPLESS_MAIN(TestSshOutputQueue)
#include "tst_sshoutputqueue.moc"
