/*
 * Linux versions of the socket helpers, each a setsockopt or poll call on the descriptor that
 * NativeSocket holds.
 */
#include "socketwatch.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace SocketWatch {

void enableKeepAlive(NativeSocket socket)
{
    const int fd = static_cast<int>(socket);
    // The first probe goes out after 10 s idle, then probes follow every 5 s and the connection
    // drops after 3 unanswered: 10 + 3 × 5 = 25 s.
    int on = 1, idle = 10, interval = 5, count = 3;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

void waitReadable(NativeSocket socket, int timeoutMs)
{
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    poll(&p, 1, timeoutMs);
}

bool peerClosed(NativeSocket socket)
{
    pollfd p{static_cast<int>(socket), POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

} // namespace SocketWatch
