// kelvaron_tcp_answer ADDRESS PORT TIMEOUT_MS TOKEN
//
// A stand-in for a product's service, run by the end-to-end tests inside a
// product namespace of the test board: listens on ADDRESS:PORT, prints
// "ready", answers the first connection with "TOKEN PEER-ADDRESS\n" and exits
// 0. Exits 1 when nobody connected within TIMEOUT_MS, 2 on bad arguments or
// when it cannot listen. It never sends anything unasked.

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QHostAddress address(args.at(1));
    bool portOk = false;
    bool timeoutOk = false;
    const quint16 port = static_cast<quint16>(args.at(2).toUInt(&portOk));
    const int timeoutMs = args.at(3).toInt(&timeoutOk);
    if (address.isNull() || !portOk || !timeoutOk || timeoutMs <= 0)
        return 2;

    QTcpServer server;
    if (!server.listen(address, port)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    if (!server.waitForNewConnection(timeoutMs))
        return 1;
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write(QStringLiteral("%1 %2\n").arg(args.at(4), peer->peerAddress().toString()).toUtf8());
    peer->flush();
    peer->waitForBytesWritten(timeoutMs);
    peer->disconnectFromHost();
    if (peer->state() != QAbstractSocket::UnconnectedState)
        peer->waitForDisconnected(timeoutMs);
    return 0;
}
