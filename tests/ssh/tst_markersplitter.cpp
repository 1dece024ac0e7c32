// The reader's marker splitter: one cycle's text into output, error and
// reconnect events, with the last stream carried from cycle to cycle.

#include "markersplitter.h"

#include <QtTest>

using Kind = MarkerSplitter::Kind;
using Piece = MarkerSplitter::Piece;
using Pieces = QVector<Piece>;

Q_DECLARE_METATYPE(Pieces)

namespace {

Piece out(const char *t) { return {Kind::Output, QString::fromUtf8(t)}; }
Piece err(const char *t) { return {Kind::Error, QString::fromUtf8(t)}; }
Piece reconnected() { return {Kind::Reconnected, QString()}; }

// Adjacent stretches of one stream read as one text: how a console shows them.
Pieces merged(const Pieces &pieces)
{
    Pieces result;
    for (const Piece &p : pieces) {
        if (!result.isEmpty() && p.kind != Kind::Reconnected && result.last().kind == p.kind)
            result.last().text += p.text;
        else
            result.append(p);
    }
    return result;
}

QString describe(const Pieces &pieces)
{
    QStringList parts;
    for (const Piece &p : pieces)
        parts << QStringLiteral("%1:%2")
                     .arg(p.kind == Kind::Output ? "out" : p.kind == Kind::Error ? "err" : "reconnected", p.text);
    return parts.join(QStringLiteral(" | "));
}

// Cuts the client never makes: inside a marker, or right after a stream
// marker (it always hands out a marker together with some of its text).
bool impossibleCut(const QString &text, int cut)
{
    const struct {
        QString marker;
        int reach;
    } markers[] = {{QStringLiteral("[out] "), 0}, {QStringLiteral("[err] "), 0}, {QStringLiteral("[reconnected]"), -1}};
    for (const auto &m : markers) {
        for (int start = cut - m.marker.size() - m.reach; start < cut; ++start)
            if (start >= 0 && text.midRef(start, m.marker.size()) == m.marker &&
                cut <= start + m.marker.size() + m.reach)
                return true;
    }
    return false;
}

} // namespace

class TestMarkerSplitter : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void lastStreamCarriesOver();
    void cutAtEveryBoundary_data();
    void cutAtEveryBoundary();
    void piecesNeverShareTheText_data();
    void piecesNeverShareTheText();
};

void TestMarkerSplitter::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pieces>("expected");

    QTest::newRow("empty") << "" << Pieces{};
    QTest::newRow("plain text is output at first") << "hello\n" << Pieces{out("hello\n")};
    QTest::newRow("marked output") << "[out] a\nb\n" << Pieces{out("a\nb\n")};
    QTest::newRow("abc, error marker, def") << "abc[err] def" << Pieces{out("abc"), err("def")};
    QTest::newRow("only reconnected") << "[reconnected]" << Pieces{reconnected()};
    QTest::newRow("out marker then err marker") << "[out] [err] x" << Pieces{err("x")};
    QTest::newRow("marker at the end") << "x[err] " << Pieces{out("x")};
    QTest::newRow("reconnected between") << "a[reconnected]b" << Pieces{out("a"), reconnected(), out("b")};
    QTest::newRow("reconnected twice") << "[reconnected][reconnected]" << Pieces{reconnected(), reconnected()};
    QTest::newRow("alternating")
        << "[out] o1\n[err] e1\n[out] o2\n" << Pieces{out("o1\n"), err("e1\n"), out("o2\n")};
    QTest::newRow("case matters") << "[OUT] x[Err] y" << Pieces{out("[OUT] x[Err] y")};
    QTest::newRow("marker needs its blank") << "[err]x" << Pieces{out("[err]x")};
    QTest::newRow("bracket before a marker") << "[[err] x" << Pieces{out("["), err("x")};
    QTest::newRow("reconnected then error") << "[reconnected][err] e" << Pieces{reconnected(), err("e")};
    QTest::newRow("utf-8 text") << QString::fromUtf8("[err] 错误\n") << Pieces{err("错误\n")};
}

void TestMarkerSplitter::split()
{
    QFETCH(QString, text);
    QFETCH(Pieces, expected);
    MarkerSplitter splitter;
    const Pieces got = splitter.split(text);
    QVERIFY2(got == expected, qPrintable(describe(got) + QStringLiteral("  expected  ") + describe(expected)));
}

void TestMarkerSplitter::lastStreamCarriesOver()
{
    MarkerSplitter splitter;
    QCOMPARE(splitter.lastStream(), Kind::Output);
    QVERIFY(splitter.split(QStringLiteral("[err] e1")) == Pieces{err("e1")});
    QCOMPARE(splitter.lastStream(), Kind::Error);
    // A cycle without a marker continues the error stream.
    QVERIFY(splitter.split(QStringLiteral("more")) == Pieces{err("more")});
    // An empty stretch leaves the last stream alone.
    QVERIFY(splitter.split(QStringLiteral("[out] ")).isEmpty());
    QCOMPARE(splitter.lastStream(), Kind::Error);
    QVERIFY(splitter.split(QStringLiteral("[reconnected]tail")) == (Pieces{reconnected(), err("tail")}));
    QVERIFY(splitter.split(QStringLiteral("[out] o")) == Pieces{out("o")});
    QCOMPARE(splitter.lastStream(), Kind::Output);
}

void TestMarkerSplitter::cutAtEveryBoundary_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed") << "[out] o1\n[err] e1\ne2\n[out] o2[reconnected][err] x\n";
    QTest::newRow("unmarked start") << "abc[err] def[out] [err] ghi";
    QTest::newRow("utf-8") << QString::fromUtf8("[out] 中文\n[err] 错[reconnected]误");
}

void TestMarkerSplitter::cutAtEveryBoundary()
{
    // At every cut the client can make, two cycles read as the whole text
    // in one.
    QFETCH(QString, text);
    MarkerSplitter whole;
    const Pieces expected = merged(whole.split(text));
    for (int cut = 0; cut <= text.size(); ++cut) {
        if (impossibleCut(text, cut))
            continue;
        MarkerSplitter splitter;
        Pieces got = splitter.split(text.left(cut));
        got += splitter.split(text.mid(cut));
        QVERIFY2(merged(got) == expected,
                 qPrintable(QStringLiteral("cut %1: %2").arg(cut).arg(describe(merged(got)))));
    }
}

void TestMarkerSplitter::piecesNeverShareTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("continuation only") << "plain output";
    QTest::newRow("one marked stretch") << "[out] marked";
    QTest::newRow("two streams") << "[out] a[err] b";
}

// The reader empties one reserved buffer after every cycle; a piece that
// shared it (mid() of the whole text does) would make that emptying
// allocate a new buffer each time.
void TestMarkerSplitter::piecesNeverShareTheText()
{
    QFETCH(QString, text);
    QString buffer;
    buffer.reserve(4096);
    buffer += text;
    MarkerSplitter splitter;
    const auto pieces = splitter.split(buffer);
    QVERIFY(!pieces.isEmpty());
    QVERIFY(buffer.isDetached());
    const QChar *const storage = buffer.constData();
    buffer.resize(0);
    QCOMPARE(buffer.capacity(), 4096);
    QVERIFY(buffer.constData() == storage);
}

QTEST_APPLESS_MAIN(TestMarkerSplitter)
#include "tst_markersplitter.moc"
