// Why an IPv4 octet with a leading zero is refused wherever the user types
// one: iproute2 reads such an octet as octal, so the board would silently
// take another address than the one the tool shows. Shown on the real kernel
// in a private namespace of the sandboxed test board.

#include "boardshell.h"
#include "scriptinputcheck.h"

#include <QtTest>

class TestLeadingZeroOnKernel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kernelTakesAnotherAddress_data();
    void kernelTakesAnotherAddress();
};

void TestLeadingZeroOnKernel::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
}

void TestLeadingZeroOnKernel::kernelTakesAnotherAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kernelShows"); // empty: iproute2 refuses the text
    QTest::newRow("010 is eight") << "192.168.010.1" << "192.168.8.1/24";
    QTest::newRow("first octet 010") << "010.0.0.1" << "8.0.0.1/24";
    QTest::newRow("08 is no octal number") << "192.168.08.1" << "";
    QTest::newRow("plain address as typed") << "192.168.10.1" << "192.168.10.1/24";
}

void TestLeadingZeroOnKernel::kernelTakesAnotherAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, kernelShows);
    const BoardShell::Result r = BoardShell::run(
        QStringLiteral("board"),
        QStringLiteral("ip netns add octal || exit 90\n"
                       "ip -n octal addr add %1/24 dev lo && ip -n octal -4 -o addr show dev lo\n"
                       "status=$?\n"
                       "ip netns del octal\n"
                       "exit $status")
            .arg(typed));
    QVERIFY2(r.exitCode != 90, r.err.constData());
    if (kernelShows.isEmpty()) {
        QVERIFY2(r.exitCode != 0, r.out.constData());
    } else {
        QCOMPARE(r.exitCode, 0);
        const QString shown = QString::fromUtf8(r.out);
        QVERIFY2(shown.contains(QStringLiteral("inet ") + kernelShows + QLatin1Char(' ')), r.out.constData());
        QCOMPARE(shown.count(QStringLiteral("inet ")), 1); // a new namespace's lo has none of its own
    }
    // The check the dialogs and the pre-configure step use passes an address
    // only when the kernel takes it exactly as typed.
    QCOMPARE(isValidIpv4(typed), kernelShows == typed + QStringLiteral("/24"));
}

QTEST_GUILESS_MAIN(TestLeadingZeroOnKernel)
#include "tst_leadingzeroonkernel.moc"
