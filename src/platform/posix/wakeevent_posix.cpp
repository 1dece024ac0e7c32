#include "wakeevent.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// A self-pipe: set() writes a byte, wait() polls the read end beside the
// socket and empties it. Both ends are non-blocking, so a full pipe (the
// event set many times over) loses nothing that matters.
struct WakeEvent::Handles {
    int read = -1;
    int write = -1;
};

namespace {

void makeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

WakeEvent::WakeEvent()
    : handles_(std::make_unique<Handles>())
{
    int fds[2];
    if (pipe(fds) == 0) {
        makeNonBlocking(fds[0]);
        makeNonBlocking(fds[1]);
        handles_->read = fds[0];
        handles_->write = fds[1];
    }
}

WakeEvent::~WakeEvent()
{
    if (handles_->read >= 0)
        close(handles_->read);
    if (handles_->write >= 0)
        close(handles_->write);
}

void WakeEvent::set()
{
    const char byte = 1;
    if (handles_->write >= 0) {
        // EAGAIN: the pipe is full, so the event is set already.
        while (::write(handles_->write, &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

int WakeEvent::wait(NativeSocket socket, int timeoutMs)
{
    pollfd fds[2] = {{handles_->read, POLLIN, 0}, {static_cast<int>(socket), POLLIN, 0}};
    const nfds_t count = socket >= 0 ? 2 : 1;
    if (poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs) <= 0)
        return TimedOut;
    int reasons = TimedOut;
    if (fds[0].revents & POLLIN) {
        char sink[64];
        while (read(handles_->read, sink, sizeof sink) > 0) {
        }
        reasons |= Woken;
    }
    // A closed or failed socket counts as readable: reading is how its
    // owner learns about it.
    if (count == 2 && fds[1].revents)
        reasons |= Readable;
    return reasons;
}
