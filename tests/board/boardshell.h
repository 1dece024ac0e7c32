#pragma once

#include <QByteArray>
#include <QString>

// Helpers for tests that run inside the sandboxed test board (testboard.sh).
namespace BoardShell {

struct Result {
    int exitCode = -1; // -1 when the command could not start or timed out
    QByteArray out;
    QByteArray err;
};

// True when this process runs inside the test board.
bool available();
// Why available() is false, for QSKIP.
const char *unavailableReason();

QString boardIp();
QString boardUser();
QString boardPassword();
int boardPort();

// Runs `bash -c command` in the named network namespace ("board", "pc",
// "product1", "dut3", ...; "pc" is where the test itself runs), in the
// working directory of the caller. Every namespace but "pc" is entered from
// the board's own mount namespace, the one sshd runs in, so a command sees
// exactly what the board's remote commands see (the DUT namespaces a setup
// script made over SSH, mounts made there) and what it mounts stays there.
Result run(const QString &netns, const QString &command, int timeoutMs = 60000);

} // namespace BoardShell
