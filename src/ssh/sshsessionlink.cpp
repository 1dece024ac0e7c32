// SshSession: the life of the link, driven by the reader's waitAsync(). The
// reader sleeps on the socket and a wake-up event instead of polling; while
// it holds the session it answers what the board sent, sends keepalives when
// the board has been silent, and when the board is gone it finishes the
// running command, then builds a new session to the same host (without the
// session mutex, so no blocking call waits for it) and swaps it in.

#include "sshsession.h"

#include "klog.h"
#include "knownhosts.h"
#include "socketwatch.h"
#include "sshclient.h"

// ssh_send_keepalive and ssh_execute_message_callbacks are declared there,
// though a client may use both.
#include <libssh/server.h>

#include <algorithm>

namespace {

using Ms = std::chrono::milliseconds;

// While another thread holds the session, the reader cannot tell whether
// the socket's data is already being read, so it looks again this soon.
constexpr int BusyRecheckMs = 20;
// Transfer progress is reported this often.
constexpr int ProgressMs = 20;
// A reconnection step waits this long for the socket before it looks again.
constexpr int ConnectStepMs = 50;

int msUntil(std::chrono::steady_clock::time_point when)
{
    const auto left = std::chrono::duration_cast<Ms>(when - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

int shorter(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

} // namespace

void SshSession::wake()
{
    interrupt_ = true;
    wake_.set();
}

SshSession::Link SshSession::link(std::string *reason) const
{
    const Link now = link_;
    if (reason && now == Link::Lost) {
        std::lock_guard<std::mutex> lock(reasonMutex_);
        *reason = lostReason_;
    }
    return now;
}

void SshSession::waitAsync(int timeoutMs)
{
    // Output still waiting goes first; so does the end of a command that
    // the drop finished, before any reconnection is reported.
    if (closed_ || interrupt_.exchange(false) || !queue_.empty())
        return;
    if (link_ == Link::Reconnecting) {
        reconnectStep(timeoutMs);
        return;
    }
    if (link_ == Link::Lost) {
        // Nothing comes any more; only wake() ends this.
        wake_.wait(-1, timeoutMs);
        interrupt_ = false;
        return;
    }

    std::unique_lock<std::mutex> lock(io_, std::try_to_lock);
    const bool own = lock.owns_lock();
    if (own) {
        // Upkeep first: what it takes off the socket may be the command's
        // output, which the pump then queues instead of leaving it inside
        // libssh while the reader sleeps.
        upkeepLocked(Clock::now());
        // Dropped just now: the reader reports the command's end before
        // anything else happens.
        if (link_ != Link::Up)
            return;
        pumpAsyncLocked();
    }
    if (!queue_.empty())
        return;
    int ms = timeoutMs;
    if (own)
        ms = shorter(ms, msUntil(nextKeepalive_));
    else
        ms = shorter(ms, BusyRecheckMs);
    if (transferring_)
        ms = shorter(ms, ProgressMs);
    const int fd = own ? fd_.load() : -1;
    lock = std::unique_lock<std::mutex>();
    wake_.wait(fd, ms);
    interrupt_ = false;
}

void SshSession::upkeepLocked(Clock::time_point now)
{
    if (!session_)
        return;
    if (!alive_) {
        dropLocked("the connection failed");
        return;
    }
    ssh_session s = session_.get();
    const int blocking = ssh_is_blocking(s);
    ssh_set_blocking(s, 0);
    // Takes what has arrived: keepalive answers, and the board's own
    // keepalives, which sshd drops the session over when they go unanswered.
    ssh_execute_message_callbacks(s);
    std::string dead;
    if (!ssh_is_connected(s) || SocketWatch::peerClosed(fd_)) {
        dead = "the connection was closed";
    } else if (counter_.in_bytes != seenInBytes_) {
        seenInBytes_ = counter_.in_bytes;
        unanswered_ = 0;
        nextKeepalive_ = now + KeepaliveInterval;
    } else if (now >= nextKeepalive_) {
        if (unanswered_ >= KeepaliveMisses) {
            dead = "no answer to " + std::to_string(KeepaliveMisses) + " keepalives";
        } else {
            // libssh keeps one global request in flight: the first call
            // collects the answer to the last one, the second sends anew.
            ssh_send_keepalive(s);
            ssh_send_keepalive(s);
            ++unanswered_;
            nextKeepalive_ = now + KeepaliveInterval;
        }
    }
    ssh_set_blocking(s, blocking);
    if (!dead.empty())
        dropLocked(dead);
}

void SshSession::dropLocked(const std::string &why)
{
    if (link_ != Link::Up)
        return;
    klog::warning("SSH session to {} dropped ({}); reconnecting for up to {} s", host_, why,
                  static_cast<long long>(ReconnectWindow.count()));
    alive_ = false;
    if (async_)
        finishAsyncLocked(SSHCLIENT_ERR_DISCONNECTED);
    const auto now = Clock::now();
    reconnectDeadline_ = now + ReconnectWindow;
    nextAttempt_ = now;
    lastFailure_ = why;
    link_ = Link::Reconnecting;
    wake_.set();
}

void SshSession::giveUp(const std::string &why)
{
    {
        std::lock_guard<std::mutex> lock(reasonMutex_);
        lostReason_ = why;
    }
    klog::error("SSH session to {} lost: {}", host_, why);
    link_ = Link::Lost;
}

void SshSession::reconnectStep(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(io_);
        if (pending_) {
            if (!installLocked()) {
                lock.unlock();
                wake_.wait(-1, shorter(timeoutMs, BusyRecheckMs));
                interrupt_ = false;
            }
            return;
        }
    }
    if (Clock::now() >= reconnectDeadline_) {
        giveUp("not back within " + std::to_string(ReconnectWindow.count()) + " s (" + lastFailure_ + ")");
        return;
    }
    if (Clock::now() < nextAttempt_) {
        wake_.wait(-1, shorter(timeoutMs, msUntil(nextAttempt_)));
        interrupt_ = false;
        return;
    }
    nextAttempt_ = Clock::now() + RetryPause;
    std::string why;
    LibSsh::Session session;
    switch (tryReconnect(&session, &why)) {
    case Attempt::Done: {
        // Blocking calls hold the mutex only for short steps, and fail at
        // once while the session is down.
        std::lock_guard<std::mutex> lock(io_);
        if (!closed_) {
            pending_ = std::move(session);
            installLocked();
        }
        break;
    }
    case Attempt::Failed:
        lastFailure_ = why;
        break;
    case Attempt::Refused:
        giveUp(why);
        break;
    case Attempt::Interrupted:
        interrupt_ = false;
        break;
    }
}

SshSession::Attempt SshSession::tryReconnect(LibSsh::Session *made, std::string *why)
{
    const int timeoutMs = args_.timeoutMs > 0 ? args_.timeoutMs : 10000;
    const Clock::time_point end = std::min(reconnectDeadline_, Clock::now() + Ms(timeoutMs));
    LibSsh::Session session = newSession(static_cast<long>(timeoutMs) * 1000L);
    if (!session) {
        *why = "no SSH session could be made";
        return Attempt::Failed;
    }
    ssh_session s = session.get();
    // Non-blocking, so that wake() (the owner closing) ends an attempt at
    // once instead of after a connection time-out.
    ssh_set_blocking(s, 0);
    bool interrupted = false;
    const auto again = [&]() {
        if (closed_ || interrupt_ || Clock::now() >= end)
            return Step::Stop;
        const int fd = ssh_get_fd(s);
        wake_.wait(fd, std::min(ConnectStepMs, msUntil(end)));
        if (closed_ || interrupt_) {
            interrupted = true;
            return Step::Stop;
        }
        return Step::Go;
    };

    int rc = ssh_connect(s);
    while (rc == SSH_AGAIN && again() == Step::Go)
        rc = ssh_connect(s);
    if (interrupted)
        return Attempt::Interrupted;
    if (rc != SSH_OK) {
        *why = rc == SSH_AGAIN ? "connection timed out" : ssh_get_error(s);
        return Attempt::Failed;
    }

    // Only to the board we had: the key it shows now must be the one it
    // showed when the session was made (which known_hosts vouched for then).
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(s, &raw) != SSH_OK) {
        *why = "the board showed no host key";
        return Attempt::Failed;
    }
    LibSsh::Key key(raw);
    if (!hostKey_ || ssh_key_cmp(key.get(), hostKey_.get(), SSH_KEY_CMP_PUBLIC) != 0) {
        *why = "the board " + args_.host + " now shows another host key (" + KnownHosts::fingerprint(key.get()) +
               ", was " + (hostKey_ ? KnownHosts::fingerprint(hostKey_.get()) : std::string("unknown")) +
               "); not reconnected";
        return Attempt::Refused;
    }

    const int auth = authenticate(s, args_.password, again);
    if (interrupted)
        return Attempt::Interrupted;
    if (auth != SSHCLIENT_OK) {
        *why = auth == SSHCLIENT_ERR_AUTH ? "the login was refused" : "the login did not complete";
        // A board that refuses the saved password will not take it later.
        return auth == SSHCLIENT_ERR_AUTH ? Attempt::Refused : Attempt::Failed;
    }
    *made = std::move(session);
    return Attempt::Done;
}

bool SshSession::installLocked()
{
    // A blocking call may still hold a channel or SFTP handle of the old
    // session; it fails out soon, and the swap waits for that.
    if (inFlight_ > 0)
        return false;
    startedLocked(std::move(pending_));
    queue_.appendEvent("[reconnected]");
    wake_.set();
    klog::info("SSH session to {}:{} reconnected", args_.host, args_.port);
    return true;
}
