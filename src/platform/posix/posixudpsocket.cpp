/*
 * Implements UdpSocket with POSIX calls on one IPv4 datagram descriptor kept in an atomic int that
 * is -1 while closed. create() must run before the setup steps and receive(), since they all act
 * on that descriptor. Failures report errno through fail().
 */
#include "posixudpsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Copies errno before anything else can change it; error may be null.
bool fail(int *error)
{
    if (error)
        *error = errno;
    return false;
}

} // namespace

int UdpSocket::addressInUseError()
{
    return EADDRINUSE;
}

bool UdpSocket::startLibrary(int *)
{
    return true;
}

void UdpSocket::stopLibrary()
{
}

std::unique_ptr<UdpSocket> UdpSocket::create()
{
    return std::make_unique<PosixUdpSocket>();
}

PosixUdpSocket::~PosixUdpSocket()
{
    close();
}

bool PosixUdpSocket::create(int *error)
{
    // Any earlier descriptor is closed first, so calling create() again does not leak it.
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(error);
    fd_ = fd;
    return true;
}

bool PosixUdpSocket::setReuseAddress(int *error)
{
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return fail(error);
    return true;
}

bool PosixUdpSocket::setNonBlocking(int *error)
{
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(error);
    return true;
}

bool PosixUdpSocket::bindAny(int port, int *error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Only the low 16 bits of port survive the cast, so 70000 binds port 4464.
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return fail(error);
    return true;
}

UdpSocket::Received PosixUdpSocket::receive(char *buffer, int capacity)
{
    Received result;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes Linux return the datagram's real size, so a datagram
    // longer than the buffer is told apart from one that just fits.
    const ssize_t n = ::recvfrom(fd_, buffer, static_cast<size_t>(capacity), MSG_TRUNC,
                                 reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n < 0) {
        result.error = errno;
        // Nothing waiting, or an interrupted call, reads as Empty so the caller simply tries
        // later; any other errno is Failed. error is set in both cases.
        result.status = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Status::Empty : Status::Failed;
        return result;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (from.sin_family == AF_INET)
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    result.sender = QString::fromLatin1(text);
    result.length = static_cast<int>(n);
    // Because of MSG_TRUNC, n can exceed capacity: a 2000-byte datagram read into 1500 bytes gives
    // length 2000 and Truncated.
    result.status = n > capacity ? Status::Truncated : Status::Datagram;
    return result;
}

bool PosixUdpSocket::isOpen() const
{
    return fd_ >= 0;
}

void PosixUdpSocket::close()
{
    // exchange hands the descriptor to one caller only, so it is closed once.
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}
