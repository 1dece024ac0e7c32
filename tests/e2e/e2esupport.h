#pragma once

#include "switchconfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class KelvaronDUTConfig;
class ModalAnswer;
class QPushButton;
class QWidget;

// Helpers shared by the whole-workflow tests. Everything that touches the
// network acts only inside the sandboxed test board (tests/board): callers
// skip first when BoardShell::available() is false.
namespace Common {
class LogCapture;
}

namespace E2e {

// Runs bash -c command in a namespace of the board (BoardShell::run); false
// (with the reason in *why) unless it exited with 0.
bool boardRun(const QString &netns, const QString &command, QString *why = nullptr, QByteArray *out = nullptr,
              int timeoutMs = 60000);
// The same, with the exit status (-1 when it did not start or timed out).
int boardStatus(const QString &netns, const QString &command, int timeoutMs = 60000);

// What a reboot does to the board: the DUT namespaces and veth pairs are
// gone and the ports eth1..eth6 are back in the board's own namespace.
bool tearDownDutNetwork(QString *why);
// tearDownDutNetwork, plus the uploaded and boot-time files removed, the
// board's fake IRQ affinities back at their start values and the PC's pinned
// entries dropped: a board and host that were never configured.
bool resetBoard(QString *why);

// The host PC's own addresses of the bench on the pc namespace, and each
// product's addresses and default route (via its route's ethIP) on its
// product namespace, as the real devices would have them.
bool addressHostAndProducts(const SwitchConfig &bench, QString *why);

// A test bench from tests/e2e/data.
SwitchConfig loadBench(const QString &fileName);

// Points the settings store at the board's SSH login, with IRQ binding on
// (the board's /proc/irq is a fake, so the whole script runs as the tool
// uploads it) and autostart as given.
void useBoardSettings(bool autoStart);

// Opens a TCP connection from the PC (this process) to route.vethIP while a
// listener on route.productIP in product<dutNumber> answers. Returns the
// listener's answer, "product<N>:<productIP> <address the product saw>", or
// a text starting with "error:".
QString probeRoute(int dutNumber, const RouteEntry &route, quint16 port, int timeoutMs = 5000);

// Raw bytes of a file on the board.
QByteArray boardFile(const QString &path);
// Connections sshd has accepted so far (from its log).
int sshConnectionCount();

QPushButton *buttonWithText(QWidget *root, const QString &text);

// "title: text" of every box shown so far, for failure messages.
QString boxesShown(const ModalAnswer &answer);

// Prints the captured log when the current test function has failed.
void printLogIfFailed(const Common::LogCapture &log);

// The kelvaron_* files in the temporary folder.
QStringList tempLeftovers();

// While it lives, "ip neigh show" run by this process and its children lists
// nothing (every other ip command runs as usual), so the workflow's host ARP
// check finds none of the entries it has just pinned.
class EmptyNeighbourListing
{
public:
    EmptyNeighbourListing();
    ~EmptyNeighbourListing();
    EmptyNeighbourListing(const EmptyNeighbourListing &) = delete;
    EmptyNeighbourListing &operator=(const EmptyNeighbourListing &) = delete;
    bool isActive() const { return active; }

private:
    QByteArray oldPath;
    QString dir;
    bool active = false;
};

// The plain text of the progress dialog's output pane.
QString dialogOutput(KelvaronDUTConfig *config);

struct Step {
    QString text;
    int value = -1;
    bool isError = false;
};

// Records every progress line of every KelvaronDUTConfig whose progress
// dialog is shown while the recorder lives; onStep runs inside the emission,
// as a click on the dialog would.
class ProgressRecorder : public QObject
{
    Q_OBJECT
public:
    ProgressRecorder();
    ~ProgressRecorder() override;

    QList<Step> steps;
    std::function<void(const Step &, KelvaronDUTConfig *)> onStep;

    // Presses the progress dialog's Cancel button once, right after the first
    // line that reports text (as a user would while that step runs).
    void cancelAfter(const QString &text);

    // The bar values, without the -1 of lines that leave it.
    QList<int> values() const;
    QStringList texts() const;
    QStringList errorTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSet<QObject *> m_hooked;
};

} // namespace E2e
