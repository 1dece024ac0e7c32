#pragma once

#include <QString>

#include <memory>

// One IPv4 UDP socket that receives datagrams, the only socket the tool owns
// itself. Error numbers are the platform's own (errno here, WSAGetLastError
// on Windows), so a log line names what the system said. Not thread-safe:
// one thread uses it at a time; close() may come from another thread only
// after that thread has stopped using it or to make its next receive fail.
class UdpSocket
{
public:
    enum class Status {
        Datagram,   // length bytes in the buffer, sender set
        Empty,      // nothing waiting (non-blocking socket)
        Truncated,  // a datagram longer than the buffer was dropped; length is its size where known
        Failed,     // error holds the platform's number
    };

    struct Received {
        Status status = Status::Failed;
        int length = 0;
        QString sender; // dotted IPv4
        int error = 0;
    };

    virtual ~UdpSocket() = default;

    // Each step returns false and sets *error to the platform's number.
    virtual bool create(int *error) = 0;
    virtual bool setReuseAddress(int *error) = 0;
    virtual bool setNonBlocking(int *error) = 0;
    // Binds to every local IPv4 address and port.
    virtual bool bindAny(int port, int *error) = 0;

    // Reads one datagram of at most capacity bytes without waiting.
    virtual Received receive(char *buffer, int capacity) = 0;

    virtual bool isOpen() const = 0;
    // Harmless when closed.
    virtual void close() = 0;

    // The platform's number for "address already in use", for callers that
    // tell a held port from other bind failures.
    static int addressInUseError();

    // The socket library's start and end (Windows Sockets needs them; POSIX
    // has nothing to do). startLibrary returns false with *error set.
    static bool startLibrary(int *error);
    static void stopLibrary();

    // A closed socket of the platform this build targets.
    static std::unique_ptr<UdpSocket> create();
};
