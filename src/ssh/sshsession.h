#pragma once

#include "libsshptr.h"
#include "sshargs.h"
#include "sshoutputqueue.h"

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

    static int authenticate(ssh_session session, const std::string &password);

    std::unique_ptr<Command> openCommandLocked(const std::string &command);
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
    int fd_ = -1;
    std::atomic<bool> alive_{false};
    std::string host_;

    std::unique_ptr<Command> async_;
    std::atomic<bool> asyncRunning_{false};
    std::atomic<int> asyncResult_{-1};
    SshOutputQueue queue_;

    std::atomic<bool> transferring_{false};
    std::atomic<bool> transferUnseen_{false};
    std::atomic<std::int64_t> transferDone_{0};
    std::atomic<std::int64_t> transferTotal_{0};
};
