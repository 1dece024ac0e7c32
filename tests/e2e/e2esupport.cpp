/*
 * Test helpers that drive a sandboxed board through BoardShell, running shell commands in named
 * namespaces such as "board", "pc" and "productN". The higher steps build on boardRun and stop at
 * the first failure, leaving the reason in *why. For example, resetBoard runs tearDownDutNetwork,
 * then the IRQ reset, then the file wipe, then the PC neighbour flush. probeRoute starts a
 * listener in a product namespace, waits for its "ready" line, then connects from this process.
 * EmptyNeighbourListing shadows ip on PATH while it lives, and ProgressRecorder watches Show
 * events app-wide to hook each KelvaronDUTConfig's progress signal once.
 */
#include "e2esupport.h"

#include "boardshell.h"
#include "commonprogressdialog.h"
#include "kelvarondutconfig.h"
#include "kelvaronsettings.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "temppaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace E2e {

// Opens the path as this process sees it; a file that cannot be opened gives an empty array, the
// same as an empty file.
QByteArray boardFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// Reads BOARD_RUN from this process's environment, not from the board.
QString boardState()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("BOARD_RUN"));
}

// Returns a default-built Result without calling run when the board is unavailable, so boardStatus
// needs no check of its own.
BoardShell::Result runIn(const QString &netns, const QString &command, int timeoutMs)
{
    if (!BoardShell::available())
        return BoardShell::Result();
    return BoardShell::run(netns, command, timeoutMs);
}

} // namespace

int boardStatus(const QString &netns, const QString &command, int timeoutMs)
{
    return runIn(netns, command, timeoutMs).exitCode;
}

// *out is filled on success and on failure, but *why only on failure. On an unavailable board *out
// is left untouched. The failure text joins stdout and stderr with no separator, e.g. "[board]
// false -> exit 1: " for a silent command.
bool boardRun(const QString &netns, const QString &command, QString *why, QByteArray *out, int timeoutMs)
{
    if (!BoardShell::available()) {
        if (why)
            *why = QString::fromLatin1(BoardShell::unavailableReason());
        return false;
    }
    const BoardShell::Result r = runIn(netns, command, timeoutMs);
    if (out)
        *out = r.out;
    if (r.exitCode == 0)
        return true;
    if (why)
        *why = QStringLiteral("[%1] %2 -> exit %3: %4%5")
                   .arg(netns, command, QString::number(r.exitCode), QString::fromUtf8(r.out),
                        QString::fromUtf8(r.err));
    return false;
}

// Handles ports 1 to 6 in turn: an absent dut$n is skipped, and errors from moving the port or
// deleting veth-host$n are ignored. A port missing afterwards, a failed namespace delete or a
// failed "link set up" ends the loop with exit 1.
bool tearDownDutNetwork(QString *why)
{
    // The ports must leave their namespace before it goes: deleting a
    // namespace destroys the veths in it, and with them the product's end.
    return boardRun(QStringLiteral("board"),
                    QStringLiteral("for n in 1 2 3 4 5 6; do\n"
                                   "  if [ -e /run/netns/dut$n ]; then\n"
                                   "    ip -n dut$n link set eth$n netns 1 2>/dev/null\n"
                                   "    ip netns del dut$n || exit 1\n"
                                   "  fi\n"
                                   "  ip link del veth-host$n 2>/dev/null\n"
                                   "  ip link show eth$n >/dev/null 2>&1 || { echo eth$n lost; exit 1; }\n"
                                   "  ip link set eth$n up || exit 1\n"
                                   "done\n"
                                   "exit 0"),
                    why);
}

bool resetBoard(QString *why)
{
    if (!tearDownDutNetwork(why))
        return false;
    // The network goes first so that the IRQ reset and file wipe run on a board without DUT
    // namespaces.
    if (!boardRun(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/irq-reset\""), why))
        return false;
    // Leaves /usr/local/bin/zentak as an empty folder, which tests compare against an empty
    // listing.
    if (!boardRun(QStringLiteral("board"),
                  QStringLiteral("rm -rf /usr/local/bin/zentak /etc/rc.local /etc/rc.d/rc.local "
                                 "/etc/systemd/system/rc-local.service && mkdir /usr/local/bin/zentak"),
                  why))
        return false;
    // The trailing "exit 0" means a failed flush never fails the reset.
    return boardRun(QStringLiteral("pc"), QStringLiteral("ip neigh flush nud permanent dev eth0; exit 0"), why);
}

// Nothing runs for a pc with no entries, nor for a DUT with no routes. For DUT i (0-based), a DUT
// with two routes gives three commands joined with "&&" in product<i+1>: two addresses and a
// default route via the first route's ethIP.
bool addressHostAndProducts(const SwitchConfig &bench, QString *why)
{
    QStringList pc;
    for (auto it = bench.pc.cbegin(); it != bench.pc.cend(); ++it)
        pc << QStringLiteral("ip addr replace %1/%2 dev eth0").arg(it.key()).arg(it.value().subnetSize);
    if (!pc.isEmpty() && !boardRun(QStringLiteral("pc"), pc.join(QStringLiteral(" && ")), why))
        return false;

    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &dut = bench.duts[static_cast<std::size_t>(i)];
        QStringList lines;
        for (const RouteEntry &route : dut.route) {
            // QMap::value yields a default IpEntry when productIP has no product entry, so its
            // default subnetSize is used.
            const int prefix = dut.product.value(route.productIP).subnetSize;
            lines << QStringLiteral("ip addr replace %1/%2 dev eth0").arg(route.productIP).arg(prefix);
        }
        if (lines.isEmpty())
            continue;
        lines << QStringLiteral("ip route replace default via %1 dev eth0").arg(dut.route.first().ethIP);
        if (!boardRun(QStringLiteral("product%1").arg(i + 1), lines.join(QStringLiteral(" && ")), why))
            return false;
    }
    return true;
}

// Writes into the process-wide settings singleton, so every later workflow in the process sees
// these values.
void useBoardSettings(bool autoStart)
{
    KelvaronSettings *settings = KelvaronSettings::instance();
    settings->isConfigIRQBinding = true;
    settings->isConfigAutoStart = autoStart;
    settings->sshPort = static_cast<std::uint32_t>(BoardShell::boardPort());
    settings->sshUser = BoardShell::boardUser();
    settings->sshPassword = BoardShell::boardPassword();
}

// The outcome of the load is not checked here; callers check fields such as bench.ip afterwards.
SwitchConfig loadBench(const QString &fileName)
{
    SwitchConfig bench;
    KelvaronSettings::instance()->loadSwitchConfigFile(QDir(QStringLiteral(KELVARON_TEST_DATA_DIR)).filePath(fileName),
                                                       bench);
    return bench;
}

// The listener binds productIP inside product<dutNumber>, while this process connects to vethIP,
// so a reply proves the DUT forwarded the traffic. With the default timeoutMs of 5000, the
// listener is given up to 10000 ms to exit before it is killed.
QString probeRoute(int dutNumber, const RouteEntry &route, quint16 port, int timeoutMs)
{
    const QString token = QStringLiteral("product%1:%2").arg(dutNumber).arg(route.productIP);
    QProcess listener;
    listener.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), QStringLiteral("product%1").arg(dutNumber),
                    QStringLiteral(KELVARON_TCP_ANSWER), route.productIP, QString::number(port),
                    QString::number(timeoutMs), token});
    if (!listener.waitForStarted(10000))
        return QStringLiteral("error: listener did not start");
    QElapsedTimer clock;
    clock.start();
    // Polls in 200 ms slices for up to 10 s and stops early if the listener exits.
    while (!listener.canReadLine() && clock.elapsed() < 10000 && listener.state() == QProcess::Running)
        listener.waitForReadyRead(200);
    if (listener.readLine().trimmed() != "ready") {
        listener.waitForFinished(2000);
        return QStringLiteral("error: listener not ready: ") + QString::fromUtf8(listener.readAllStandardError());
    }

    QString result;
    QTcpSocket socket;
    socket.connectToHost(route.vethIP, port);
    if (!socket.waitForConnected(timeoutMs)) {
        result = QStringLiteral("error: connect to %1:%2: %3").arg(route.vethIP).arg(port).arg(socket.errorString());
    } else {
        clock.restart();
        // Stops when a line arrives, timeoutMs passes or the peer closes; a close without a line
        // gives the "no answer" error.
        while (!socket.canReadLine() && clock.elapsed() < timeoutMs && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForReadyRead(200);
        result = socket.canReadLine() ? QString::fromUtf8(socket.readLine()).trimmed()
                                      : QStringLiteral("error: no answer from %1").arg(route.vethIP);
    }
    socket.abort();
    if (!listener.waitForFinished(timeoutMs + 5000))
        listener.kill();
    // Reaps the process after a kill; it returns at once if the listener had already exited.
    listener.waitForFinished(2000);
    return result;
}

// The count only grows, so tests compare it before and after a run to detect whether any SSH login
// happened.
int sshConnectionCount()
{
    return QString::fromUtf8(boardFile(boardState() + QStringLiteral("/sshd.log"))).count(QStringLiteral("Connection from"));
}

// Compares the exact text and returns the first match in findChildren order, or nullptr.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QString boxesShown(const ModalAnswer &answer)
{
    QStringList out;
    for (const ModalAnswer::Box &box : answer.shown())
        out << box.title + QStringLiteral(": ") + box.text;
    return out.join(QStringLiteral(" | "));
}

void printLogIfFailed(const Common::LogCapture &log)
{
    if (!QTest::currentTestFailed())
        return;
    for (const Common::LogLine &line : log.lines())
        qInfo("log[%d] %s", line.level, line.text.c_str());
}

QStringList tempLeftovers()
{
    // Lists files only; Hidden makes dot-files matching the pattern count too.
    return QDir(Platform::tempDirectory()).entryList({QStringLiteral("kelvaron_*")}, QDir::Files | QDir::Hidden);
}

// The wrapper holds the absolute path of the real ip, found before PATH changes, so it never calls
// itself. Only "neigh show" as the first two arguments exits 0 with no output. If ip is not found,
// or the folder or file cannot be made, PATH stays as it was and active stays false.
EmptyNeighbourListing::EmptyNeighbourListing() : oldPath(qgetenv("PATH"))
{
    const QString realIp = QStandardPaths::findExecutable(QStringLiteral("ip"));
    dir = QDir::current().absoluteFilePath(QStringLiteral("fake-ip-bin"));
    if (realIp.isEmpty() || !QDir().mkpath(dir))
        return;
    QFile wrapper(dir + QStringLiteral("/ip"));
    if (!wrapper.open(QIODevice::WriteOnly))
        return;
    wrapper.write(QStringLiteral("#!/bin/bash\n"
                                 "if [ \"${1:-}\" = neigh ] && [ \"${2:-}\" = show ]; then exit 0; fi\n"
                                 "exec %1 \"$@\"\n")
                      .arg(realIp)
                      .toUtf8());
    wrapper.close();
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", dir.toUtf8() + ':' + oldPath);
    active = true;
}

// Runs even when inactive: PATH is set back to the value captured at construction, and dir is
// removed if it was set.
EmptyNeighbourListing::~EmptyNeighbourListing()
{
    qputenv("PATH", oldPath);
    if (!dir.isEmpty())
        QDir(dir).removeRecursively();
}

QString dialogOutput(KelvaronDUTConfig *config)
{
    // Returns empty when config is null, when it has no dialog, or when the dialog has no
    // QTextEdit child.
    auto *pane = config && config->dialog() ? config->dialog()->findChild<QTextEdit *>() : nullptr;
    return pane ? pane->toPlainText() : QString();
}

ProgressRecorder::ProgressRecorder()
{
    qApp->installEventFilter(this);
}

ProgressRecorder::~ProgressRecorder()
{
    qApp->removeEventFilter(this);
}

void ProgressRecorder::cancelAfter(const QString &text)
{
    // The flag lives on the heap and is shared by every copy of the lambda, so only the first
    // matching step clicks. This call replaces any earlier onStep.
    auto pressed = std::make_shared<bool>(false);
    onStep = [text, pressed](const Step &step, KelvaronDUTConfig *config) {
        if (*pressed || step.text != text)
            return;
        *pressed = true;
        QPushButton *cancel = buttonWithText(config->dialog(), QStringLiteral("取消"));
        // QVERIFY returns from the lambda only; the failure is still recorded for the current
        // test.
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
}

QList<int> ProgressRecorder::values() const
{
    QList<int> out;
    for (const Step &s : steps) {
        if (s.value >= 0)
            out << s.value;
    }
    return out;
}

QStringList ProgressRecorder::texts() const
{
    QStringList out;
    for (const Step &s : steps)
        out << s.text;
    return out;
}

QStringList ProgressRecorder::errorTexts() const
{
    QStringList out;
    for (const Step &s : steps) {
        if (s.isError)
            out << s.text;
    }
    return out;
}

// Always returns false, so no Show event is swallowed. Only a CommonProgressDialog whose direct
// parent is a KelvaronDUTConfig is hooked. m_hooked stops a dialog shown again from being
// connected twice, and it is emptied on destruction so a new object at the same address is hooked
// afresh.
bool ProgressRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto *dialog = qobject_cast<CommonProgressDialog *>(watched);
    auto *config = dialog ? qobject_cast<KelvaronDUTConfig *>(dialog->parent()) : nullptr;
    if (!config || m_hooked.contains(config))
        return false;
    m_hooked.insert(config);
    connect(config, &QObject::destroyed, this, [this, config]() { m_hooked.remove(config); });
    connect(config, &KelvaronDUTConfig::sigShowProcess, this, [this, config](const QString &text, int value, bool isError) {
        steps.append({text, value, isError});
        if (onStep)
            onStep(steps.last(), config);
    });
    return false;
}

} // namespace E2e
