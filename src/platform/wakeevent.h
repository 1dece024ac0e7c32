#pragma once

#include <cstdint>
#include <memory>

// Lets a thread sleep until there is work: until another thread calls set(),
// or a socket has data, or a time-out passes. The SSH client's reader sleeps
// on it instead of polling, so an idle session costs no CPU.
class WakeEvent
{
public:
    using NativeSocket = std::intptr_t; // as ssh_get_fd() returns it; -1: none

    enum Reason { TimedOut = 0, Woken = 1, Readable = 2 };

    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent &) = delete;
    WakeEvent &operator=(const WakeEvent &) = delete;

    // Thread-safe; never blocks. A set() that nobody waits for yet is kept
    // until the next wait().
    void set();
    // Waits until set() has been called (the event is then cleared), socket
    // has data to read, or timeoutMs has passed (< 0: no limit). Returns the
    // reasons that hold, or-ed (0: the time passed).
    int wait(NativeSocket socket, int timeoutMs);

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};
