#pragma once

#include "udpsocket.h"

#include <atomic>

// UdpSocket over BSD sockets. close() may race a receive on another thread:
// the descriptor is taken atomically, so the receive sees EBADF and fails.
class PosixUdpSocket : public UdpSocket
{
public:
    PosixUdpSocket() = default;
    ~PosixUdpSocket() override;
    PosixUdpSocket(const PosixUdpSocket &) = delete;
    PosixUdpSocket &operator=(const PosixUdpSocket &) = delete;

    bool create(int *error) override;
    bool setReuseAddress(int *error) override;
    bool setNonBlocking(int *error) override;
    bool bindAny(int port, int *error) override;
    Received receive(char *buffer, int capacity) override;
    bool isOpen() const override;
    void close() override;

private:
    std::atomic<int> fd_{-1};
};
