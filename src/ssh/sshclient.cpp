/*
 * Implements the C interface of sshclient.h by mapping integer handles to shared SshSession
 * objects in one process-wide table guarded by a mutex. Connect parses the argument string, makes
 * sure the known_hosts folder exists and connects a new session, and stores it under the next
 * counter value only once the connect has succeeded. Every other entry point gets its session
 * through find, which copies the shared pointer under the lock and releases the lock before
 * calling into the session, so no network work runs while the table is locked. Each entry point
 * runs inside guarded, which turns any exception into a logged SSHCLIENT_ERR_ARGUMENT.
 */
#include "sshclient.h"

#include "klog.h"
#include "sshargs.h"
#include "sshsession.h"
#include "utils.h"

#include <libssh/libssh.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Relative, so it resolves against the process's working directory; its folder is created, if
// needed, on each connect.
const char *const KnownHostsPath = "config/kelvaron/known_hosts";

// Handles count up from 1 and are never handed out twice, so a handle used after its close matches
// no entry and gets SSHCLIENT_ERR_HANDLE.
struct HandleTable {
    std::mutex mutex;
    std::map<int, std::shared_ptr<SshSession>> sessions;
    int next = 1;
};

HandleTable &table()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe, so concurrent first calls share one table.
    static HandleTable t;
    return t;
}

// A copy of the session pointer keeps it alive for the call even if another
// thread closes the handle meanwhile.
std::shared_ptr<SshSession> find(int handle)
{
    HandleTable &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.sessions.find(handle);
    return it == t.sessions.end() ? nullptr : it->second;
}

// Nothing may unwind through the C boundary.
template <typename F>
int guarded(F &&f)
{
    try {
        return f();
    } catch (const std::exception &e) {
        klog::error("SSH client failure: {}", e.what());
    } catch (...) {
        klog::error("SSH client failure");
    }
    // Reached only after a catch, so every entry point, including the ones that otherwise return
    // only 0 or 1, can yield this code.
    return SSHCLIENT_ERR_ARGUMENT;
}

} // namespace

extern "C" {

int SSHClientConnect(const char *args)
{
    return guarded([&] {
        static std::once_flag initOnce;
        // ssh_init runs once per process, before any session is built, even when several threads
        // connect at the same moment.
        std::call_once(initOnce, [] { ssh_init(); });
        SshArgs::ConnectArgs parsed;
        std::string why;
        // A null args string is rejected without parsing, and the log line then shows an empty
        // reason.
        if (!args || !SshArgs::parse(args, parsed, &why)) {
            klog::error("Invalid SSH connection arguments: {}", why);
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        }
        if (!Common::Utils::ensureFilePath(KnownHostsPath)) {
            klog::error("Cannot create the folder of {}", KnownHostsPath);
            return static_cast<int>(SSHCLIENT_ERR_KNOWNHOSTS);
        }
        auto session = std::make_shared<SshSession>();
        const int rc = session->connect(parsed, KnownHostsPath);
        // A failed session is discarded here and never enters the table, so no handle number is
        // used up.
        if (rc != SSHCLIENT_OK)
            return rc;
        HandleTable &t = table();
        // The table is locked only after the connect, so a slow connect never blocks lookups on
        // other handles.
        std::lock_guard<std::mutex> lock(t.mutex);
        const int handle = t.next++;
        t.sessions.emplace(handle, std::move(session));
        return handle;
    });
}

int SSHClientIsConnected(int handle)
{
    return guarded([&] {
        const auto s = find(handle);
        return (s && s->isConnected()) ? 1 : 0;
    });
}

int SSHClientClose(int handle)
{
    return guarded([&] {
        std::shared_ptr<SshSession> s;
        {
            HandleTable &t = table();
            std::lock_guard<std::mutex> lock(t.mutex);
            const auto it = t.sessions.find(handle);
            if (it == t.sessions.end())
                return static_cast<int>(SSHCLIENT_ERR_HANDLE);
            // The entry leaves the table under the lock, but close runs after the lock is
            // released; calls already holding a copy from find keep the session alive until they
            // return.
            s = std::move(it->second);
            t.sessions.erase(it);
        }
        s->close();
        return static_cast<int>(SSHCLIENT_OK);
    });
}

int SSHClientExecuteCommandSync(int handle, const char *command, char *output, int outputSize, int *exitCode,
                                int timeoutMs)
{
    return guarded([&] {
        if (!command || !output || outputSize <= 0 || !exitCode)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        // Emptied before the handle lookup, so every later failure still leaves the caller a valid
        // empty string.
        output[0] = '\0';
        const auto s = find(handle);
        if (!s)
            return static_cast<int>(SSHCLIENT_ERR_HANDLE);
        return s->executeSync(command, output, outputSize, exitCode, timeoutMs);
    });
}

int SSHClientStartCommandAsync(int handle, const char *command, int flags)
{
    return guarded([&] {
        // Flags are reserved, and only 0 is accepted.
        if (!command || flags != 0)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        const auto s = find(handle);
        return s ? s->startAsync(command) : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientReadOutputAsync(int handle, char *buffer, int bufferSize, int *bytesRead, int flags)
{
    return guarded([&] {
        if (!buffer || bufferSize <= 0 || !bytesRead || flags != 0)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        *bytesRead = 0;
        const auto s = find(handle);
        return s ? s->readAsync(buffer, bufferSize, bytesRead) : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientIsCommandRunningAsync(int handle)
{
    return guarded([&] {
        const auto s = find(handle);
        return (s && s->isAsyncRunning()) ? 1 : 0;
    });
}

int SSHClientGetCommandResultAsync(int handle)
{
    return guarded([&] {
        const auto s = find(handle);
        // An unknown handle gives -1, the same value as an exit status the board did not report,
        // not SSHCLIENT_ERR_HANDLE.
        return s ? s->asyncResult() : -1;
    });
}

int SSHClientStopCommandAsync(int handle)
{
    return guarded([&] {
        const auto s = find(handle);
        return s ? s->stopAsync() : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientWaitAsync(int handle, int timeoutMs)
{
    return guarded([&] {
        const auto s = find(handle);
        if (!s)
            return static_cast<int>(SSHCLIENT_ERR_HANDLE);
        s->waitAsync(timeoutMs);
        return static_cast<int>(SSHCLIENT_OK);
    });
}

int SSHClientWakeAsync(int handle)
{
    return guarded([&] {
        const auto s = find(handle);
        if (!s)
            return static_cast<int>(SSHCLIENT_ERR_HANDLE);
        s->wake();
        return static_cast<int>(SSHCLIENT_OK);
    });
}

int SSHClientGetLinkStateAsync(int handle, char *reason, int reasonSize)
{
    return guarded([&] {
        const auto s = find(handle);
        if (!s)
            return static_cast<int>(SSHCLIENT_ERR_HANDLE);
        std::string why;
        const SshSession::Link link = s->link(&why);
        if (reason && reasonSize > 0) {
            // Leaves room for the terminator: with reasonSize 8 and a 17-byte reason, n is 7,
            // seven bytes are copied and reason[7] becomes NUL; with reasonSize 1 only the NUL is
            // written.
            const std::size_t n = std::min(why.size(), static_cast<std::size_t>(reasonSize - 1));
            std::copy_n(why.data(), n, reason);
            reason[n] = '\0';
        }
        // Up and Reconnecting map to their codes; Lost, and any other value, falls through to
        // SSHCLIENT_LINK_LOST below.
        switch (link) {
        case SshSession::Link::Up:
            return static_cast<int>(SSHCLIENT_LINK_UP);
        case SshSession::Link::Reconnecting:
            return static_cast<int>(SSHCLIENT_LINK_RECONNECTING);
        case SshSession::Link::Lost:
            break;
        }
        return static_cast<int>(SSHCLIENT_LINK_LOST);
    });
}

int SSHClientUploadFileSync(int handle, const char *localPath, const char *remotePath, int keepMode)
{
    return guarded([&] {
        if (!localPath || !remotePath)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        const auto s = find(handle);
        return s ? s->upload(localPath, remotePath, keepMode != 0) : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientDownloadFileSync(int handle, const char *remotePath, const char *localPath)
{
    return guarded([&] {
        if (!localPath || !remotePath)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        const auto s = find(handle);
        return s ? s->download(remotePath, localPath) : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientWriteContentToRemoteFileSync(int handle, const char *content, const char *remotePath, int executable)
{
    return guarded([&] {
        if (!content || !remotePath)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        const auto s = find(handle);
        return s ? s->writeContent(content, remotePath, executable != 0) : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientEnsureRemoteDirectoryExistsSync(int handle, const char *directory)
{
    return guarded([&] {
        if (!directory)
            return static_cast<int>(SSHCLIENT_ERR_ARGUMENT);
        const auto s = find(handle);
        return s ? s->ensureDirectory(directory) : static_cast<int>(SSHCLIENT_ERR_HANDLE);
    });
}

int SSHClientGetFileProgressAsync(int handle, int *bytesDone, int *bytesTotal)
{
    return guarded([&] {
        // Null out-pointers report 0, the same answer as "no transfer running", rather than an
        // error code.
        if (!bytesDone || !bytesTotal)
            return 0;
        const auto s = find(handle);
        return (s && s->progress(bytesDone, bytesTotal)) ? 1 : 0;
    });
}

} // extern "C"
