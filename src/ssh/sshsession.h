#pragma once

#include "libsshptr.h"
#include "remotecommand.h"
#include "sshargs.h"
#include "sshoutputqueue.h"
#include "wakeevent.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// One SSH connection behind an SSHClient handle (see sshclient.h for the
// threading contract). Every use of the libssh session happens with io_
// held, in short steps: a blocking call (executeSync, the transfers) locks,
// does one step, pumps the asynchronous command's output into the queue and
// unlocks, so the output of a running command keeps flowing while a long
// upload runs. The asynchronous calls only try the lock and never wait for
// it; what they hand out comes from the queue.
//
// The reader's waitAsync() does the session's upkeep (sshsessionlink.cpp):
// keepalives, noticing a dead peer and bringing the session back. A dead
// session stays allocated until a new one replaces it, and it is replaced
// only while no blocking call is in flight, so a call never holds a channel
// or SFTP handle of a freed session.
class SshSession
{
public:
    SshSession();
    ~SshSession();
    SshSession(const SshSession &) = delete;
    SshSession &operator=(const SshSession &) = delete;

    // Connects, checks the host key against knownHostsPath and logs in.
    // 0 on success, otherwise one of the SSHClient error codes.
    int connect(const SshArgs::ConnectArgs &args, const std::string &knownHostsPath);
    bool isConnected();
    void close();

    // The timing sshclient.h documents.
    static constexpr std::chrono::seconds KeepaliveInterval{5};
    static constexpr int KeepaliveMisses = 3;
    static constexpr std::chrono::seconds ReconnectWindow{30};
    static constexpr std::chrono::seconds RetryPause{1};

    enum class Link { Up, Reconnecting, Lost };
    // Returns when output, a command's end or transfer progress may be
    // waiting, after wake(), or after timeoutMs (< 0: no limit). Keeps the
    // session alive on the way. One thread at a time.
    void waitAsync(int timeoutMs);
    // Makes a running or the next waitAsync() return at once.
    void wake();
    // *reason (may be null) is set when the link is Lost.
    Link link(std::string *reason) const;

    int executeSync(const std::string &command, char *output, int outputSize, int *exitCode, int timeoutMs);

    int startAsync(const std::string &command);
    int readAsync(char *buffer, int size, int *count);
    bool isAsyncRunning();
    int asyncResult() const;
    int stopAsync();

    int upload(const std::string &localPath, const std::string &remotePath, bool keepMode);
    int download(const std::string &remotePath, const std::string &localPath);
    int writeContent(const std::string &content, const std::string &remotePath, bool executable);
    int ensureDirectory(const std::string &directory);
    // True while a transfer runs, and once more after it ended so that its
    // last figures are seen.
    bool progress(int *done, int *total);

private:
    struct Command;
    using Clock = std::chrono::steady_clock;

    using Sink = std::function<void(bool isErr, const char *data, std::size_t length)>;

    enum class Step { Go, Stop };
    // again() is asked whenever a non-blocking step must be repeated; Stop
    // gives up.
    static int authenticate(ssh_session session, const std::string &password,
                            const std::function<Step()> &again = {});
    LibSsh::Session newSession(long timeoutUsec) const;
    void startedLocked(LibSsh::Session session);

    // Counts a blocking call in flight (see the class comment).
    class InFlight
    {
    public:
        explicit InFlight(SshSession &s) : s_(s) { ++s_.inFlight_; }
        ~InFlight() { --s_.inFlight_; }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;

    private:
        SshSession &s_;
    };

    void upkeepLocked(Clock::time_point now);
    void dropLocked(const std::string &why);
    void reconnectStep(int timeoutMs);
    enum class Attempt { Done, Failed, Refused, Interrupted };
    Attempt tryReconnect(LibSsh::Session *made, std::string *why);
    bool installLocked();
    void giveUp(const std::string &why);

    std::unique_ptr<Command> openCommandLocked(const std::string &command, RemoteCommand::Buffering buffering);
    // Hands what the channel holds to sink (at most limit bytes per stream);
    // true when anything came. *failed is set on a read error.
    bool readChannelLocked(Command &cmd, const Sink &sink, std::size_t limit, bool *failed);
    bool commandEndedLocked(Command &cmd);
    void stopRemoteLocked(Command &cmd, std::unique_lock<std::mutex> &lock);
    void pumpAsyncLocked();
    void finishAsyncLocked(int exitCode);
    void noteErrorLocked();
    // Waits (without the lock) until the socket may have data, at most ms.
    void waitForData(int ms) const;

    bool sftpLocked();
    int ensureDirectoryLocked(const std::string &directory, std::unique_lock<std::mutex> &lock);
    int writeRemoteFile(const std::string &remotePath, int mode, bool setMode, std::int64_t size,
                        const std::function<std::int64_t(char *, std::size_t)> &source);
    void beginTransfer(std::int64_t total);
    void advanceTransfer(std::int64_t done);
    void endTransfer();

    std::mutex io_;
    LibSsh::Session session_;
    LibSsh::Sftp sftp_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> alive_{false};
    std::string host_;
    std::atomic<int> inFlight_{0};

    // What a reconnection needs: the same arguments, and the key the board
    // showed when the session was first made.
    SshArgs::ConnectArgs args_;
    std::string knownHostsPath_;
    LibSsh::Key hostKey_;
    WakeEvent wake_;
    std::atomic<bool> interrupt_{false};
    std::atomic<bool> closed_{false};
    std::atomic<Link> link_{Link::Up};
    mutable std::mutex reasonMutex_;
    std::string lostReason_;
    std::string lastFailure_;
    LibSsh::Session pending_; // reconnected, waiting to be installed (under io_)
    Clock::time_point reconnectDeadline_;
    Clock::time_point nextAttempt_;

    // Bytes read from the socket (libssh counts them), to tell a silent
    // board from a dead one.
    ssh_counter_struct counter_{};
    std::uint64_t seenInBytes_ = 0;
    int unanswered_ = 0;
    Clock::time_point nextKeepalive_;

    std::unique_ptr<Command> async_;
    std::atomic<bool> asyncRunning_{false};
    std::atomic<int> asyncResult_{-1};
    SshOutputQueue queue_;

    std::atomic<bool> transferring_{false};
    std::atomic<bool> transferUnseen_{false};
    std::atomic<std::int64_t> transferDone_{0};
    std::atomic<std::int64_t> transferTotal_{0};
};
