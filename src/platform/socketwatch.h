#pragma once

#include <cstdint>

// The few things the SSH client needs from the operating system's sockets,
// beyond what libssh does itself. A socket is the value libssh's
// ssh_get_fd() returns; -1 means none.
namespace SocketWatch {

using NativeSocket = std::intptr_t;

// Turns on TCP keep-alive with short intervals, so a board that vanished
// without closing the connection is noticed within about half a minute.
void enableKeepAlive(NativeSocket socket);

// Waits until the socket has data to read or timeoutMs has passed. Another
// thread may take the data first: callers only use this to bound a wait.
void waitReadable(NativeSocket socket, int timeoutMs);

// True when the peer has closed or reset the connection. Does not wait.
bool peerClosed(NativeSocket socket);

} // namespace SocketWatch
