// SshSession: the file transfers over SFTP. Like the commands, every SFTP
// request is one short step under the session mutex, followed by a pump of the
// asynchronous command's output.

#include "sshsession.h"

#include "klog.h"
#include "sshclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>

#include <climits>
#include <vector>

namespace {

// Size of each SFTP write, SFTP read and local read. Each chunk is one step under io_ and is
// followed by a pump of the asynchronous output.
constexpr std::size_t TransferChunk = 64 * 1024;

// Returns everything before the last slash: "a/b/c" gives "a/b" and "/x" gives "/". A bare "name"
// gives an empty string, which writeRemoteFile takes to mean there is no parent folder to create.
std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Maps the nine owner/group/other permission flags onto Unix octal bits. For example,
// ReadOwner|WriteOwner|ReadGroup|ReadOther gives 0644. Qt flags missing from the table, such as
// ReadUser, add nothing.
int unixMode(QFileDevice::Permissions p)
{
    int mode = 0;
    const struct {
        QFileDevice::Permission qt;
        int bit;
    } bits[] = {{QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
                {QFileDevice::ReadGroup, 0040}, {QFileDevice::WriteGroup, 0020}, {QFileDevice::ExeGroup, 0010},
                {QFileDevice::ReadOther, 0004}, {QFileDevice::WriteOther, 0002}, {QFileDevice::ExeOther, 0001}};
    for (const auto &b : bits)
        if (p & b.qt)
            mode |= b.bit;
    return mode;
}

QString localPath(const std::string &utf8)
{
    return QString::fromUtf8(utf8.c_str());
}

} // namespace

// Starts the SFTP subsystem lazily, once per session; startedLocked drops sftp_ so a replacement
// session opens its own. On failure, noteErrorLocked clears alive_ if the link is gone, and
// callers use that to tell DISCONNECTED from REMOTE_FILE.
bool SshSession::sftpLocked()
{
    if (sftp_)
        return true;
    if (!session_ || !alive_)
        return false;
    LibSsh::Sftp sftp(sftp_new(session_.get()));
    if (!sftp || sftp_init(sftp.get()) != SSH_OK) {
        klog::error("Cannot start SFTP on {}: {}", host_, ssh_get_error(session_.get()));
        noteErrorLocked();
        return false;
    }
    sftp_ = std::move(sftp);
    return true;
}

int SshSession::ensureDirectory(const std::string &directory)
{
    // Counted before any early return, so the session is not replaced while this call runs.
    InFlight inFlight(*this);
    if (directory.empty())
        return SSHCLIENT_ERR_ARGUMENT;
    if (!alive_)
        return SSHCLIENT_ERR_DISCONNECTED;
    std::unique_lock<std::mutex> lock(io_);
    return ensureDirectoryLocked(directory, lock);
}

int SshSession::ensureDirectoryLocked(const std::string &directory, std::unique_lock<std::mutex> &lock)
{
    if (!sftpLocked())
        return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
    // Walks the path one component at a time and grows prefix. Empty parts and "." are skipped.
    // Tracing "/a//b/": prefix starts as "/", then "/a" is checked, then "/a/b", and the trailing
    // empty part ends the loop. The loop runs while start <= size so that a last component without
    // a trailing slash is still handled.
    std::string prefix = directory[0] == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == std::string::npos)
            end = directory.size();
        const std::string part = directory.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        prefix += part;

        LibSsh::SftpAttributes attrs(sftp_stat(sftp_.get(), prefix.c_str()));
        // Stat first and create only if missing. If mkdir fails, stat again: the folder may have
        // been made meanwhile. A successful mkdir is trusted without a second stat, so that branch
        // skips the pump below.
        if (!attrs && sftp_mkdir(sftp_.get(), prefix.c_str(), 0755) != 0)
            attrs.reset(sftp_stat(sftp_.get(), prefix.c_str())); // made meanwhile by someone else?
        else if (!attrs)
            continue;
        // Reached when both stat and mkdir failed, or when the name exists but is not a folder.
        if (!attrs || attrs->type != SSH_FILEXFER_TYPE_DIRECTORY) {
            klog::error("Cannot create the remote folder {} on {}: {}", prefix, host_,
                        attrs ? "a file of that name exists" : ssh_get_error(session_.get()));
            noteErrorLocked();
            return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
        }
        // Pumps the asynchronous output and briefly drops the lock between components, so that
        // other threads get a chance at io_.
        pumpAsyncLocked();
        lock.unlock();
        lock.lock();
    }
    return SSHCLIENT_OK;
}

int SshSession::upload(const std::string &localPathUtf8, const std::string &remotePath, bool keepMode)
{
    InFlight inFlight(*this);
    QFile file(localPath(localPathUtf8));
    if (!file.open(QIODevice::ReadOnly)) {
        klog::error("Cannot read {} for upload: {}", localPathUtf8, klog::text(file.errorString()));
        return SSHCLIENT_ERR_LOCAL_FILE;
    }
    // Without keepMode, 0644 is passed only to open, and the mode given to open applies only when
    // the file is created. An existing remote file then keeps its mode, because setMode is false
    // and no chmod follows.
    const int mode = keepMode ? unixMode(file.permissions()) : 0644;
    // QFile::read returns -1 on error, which writeRemoteFile turns into SSHCLIENT_ERR_LOCAL_FILE,
    // and 0 at end of file, which ends the loop.
    return writeRemoteFile(remotePath, mode, keepMode, file.size(), [&file](char *buffer, std::size_t max) {
        return static_cast<std::int64_t>(file.read(buffer, static_cast<qint64>(max)));
    });
}

int SshSession::writeContent(const std::string &content, const std::string &remotePath, bool executable)
{
    InFlight inFlight(*this);
    // Shared by every call of the source. Each call copies the next max bytes at most and returns
    // 0 once all of content has been handed out, so empty content makes an empty remote file.
    std::size_t offset = 0;
    return writeRemoteFile(remotePath, executable ? 0755 : 0644, executable,
                           static_cast<std::int64_t>(content.size()),
                           [&content, &offset](char *buffer, std::size_t max) {
                               const std::size_t n = std::min(max, content.size() - offset);
                               std::copy_n(content.data() + offset, n, buffer);
                               offset += n;
                               return static_cast<std::int64_t>(n);
                           });
}

int SshSession::writeRemoteFile(const std::string &remotePath, int mode, bool setMode, std::int64_t size,
                                const std::function<std::int64_t(char *, std::size_t)> &source)
{
    if (remotePath.empty())
        return SSHCLIENT_ERR_ARGUMENT;
    if (!alive_)
        return SSHCLIENT_ERR_DISCONNECTED;
    // Progress starts before the lock is taken. total is the size the source is expected to
    // deliver.
    beginTransfer(size);
    std::vector<char> buffer(TransferChunk);
    std::unique_lock<std::mutex> lock(io_);
    // Every exit funnels through this lambda, so the unlock and endTransfer below run exactly
    // once.
    const int rc = [&]() -> int {
        if (!sftpLocked())
            return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
        const int flags = O_WRONLY | O_CREAT | O_TRUNC;
        LibSsh::SftpFile file(sftp_open(sftp_.get(), remotePath.c_str(), flags, static_cast<mode_t>(mode)));
        // Only "no such file" leads to creating the parent folders and one more open. Any other
        // open error fails at once.
        if (!file && sftp_get_error(sftp_.get()) == SSH_FX_NO_SUCH_FILE) {
            const std::string parent = parentOf(remotePath);
            if (!parent.empty() && ensureDirectoryLocked(parent, lock) == SSHCLIENT_OK)
                file.reset(sftp_open(sftp_.get(), remotePath.c_str(), flags, static_cast<mode_t>(mode)));
        }
        if (!file) {
            klog::error("Cannot open {} on {} for writing: {}", remotePath, host_, ssh_get_error(session_.get()));
            noteErrorLocked();
            return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
        }
        std::int64_t done = 0;
        for (;;) {
            // The source runs without io_, so slow local reads do not stall the asynchronous
            // command's output.
            lock.unlock();
            const std::int64_t n = source(buffer.data(), buffer.size());
            lock.lock();
            if (n < 0)
                return SSHCLIENT_ERR_LOCAL_FILE;
            if (n == 0)
                break;
            // A short write counts as a failure, just like an error.
            if (sftp_write(file.get(), buffer.data(), static_cast<std::size_t>(n)) != n) {
                klog::error("Writing {} on {} failed: {}", remotePath, host_, ssh_get_error(session_.get()));
                noteErrorLocked();
                return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
            }
            done += n;
            advanceTransfer(done);
            pumpAsyncLocked();
        }
        // The board reports late write errors (a full disk) only here.
        if (sftp_close(file.release()) != SSH_OK) {
            klog::error("Closing {} on {} failed: {}", remotePath, host_, ssh_get_error(session_.get()));
            return SSHCLIENT_ERR_REMOTE_FILE;
        }
        // The chmod comes after close because the mode given to open does not change an existing
        // file.
        if (setMode && sftp_chmod(sftp_.get(), remotePath.c_str(), static_cast<mode_t>(mode)) != 0) {
            klog::error("Cannot set the mode of {} on {}", remotePath, host_);
            return SSHCLIENT_ERR_REMOTE_FILE;
        }
        return SSHCLIENT_OK;
    }();
    lock.unlock();
    endTransfer();
    return rc;
}

int SshSession::download(const std::string &remotePath, const std::string &localPathUtf8)
{
    InFlight inFlight(*this);
    if (remotePath.empty() || localPathUtf8.empty())
        return SSHCLIENT_ERR_ARGUMENT;
    if (!alive_)
        return SSHCLIENT_ERR_DISCONNECTED;
    const QString target = localPath(localPathUtf8);
    // The result is not checked: if the folder cannot be made, the open below reports the failure.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The old local file stays whole until the download is complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        klog::error("Cannot write {}: {}", localPathUtf8, klog::text(out.errorString()));
        return SSHCLIENT_ERR_LOCAL_FILE;
    }

    std::vector<char> buffer(TransferChunk);
    std::unique_lock<std::mutex> lock(io_);
    const int rc = [&]() -> int {
        if (!sftpLocked())
            return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
        LibSsh::SftpFile file(sftp_open(sftp_.get(), remotePath.c_str(), O_RDONLY, 0));
        if (!file) {
            klog::error("Cannot open {} on {} for reading: {}", remotePath, host_, ssh_get_error(session_.get()));
            noteErrorLocked();
            return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
        }
        // If fstat fails, the total is 0, so progress shows bytes done against a total of 0.
        LibSsh::SftpAttributes attrs(sftp_fstat(file.get()));
        beginTransfer(attrs ? static_cast<std::int64_t>(attrs->size) : 0);
        std::int64_t done = 0;
        for (;;) {
            const ssize_t n = sftp_read(file.get(), buffer.data(), buffer.size());
            if (n < 0) {
                klog::error("Reading {} on {} failed: {}", remotePath, host_, ssh_get_error(session_.get()));
                noteErrorLocked();
                return alive_ ? SSHCLIENT_ERR_REMOTE_FILE : SSHCLIENT_ERR_DISCONNECTED;
            }
            if (n == 0)
                return SSHCLIENT_OK;
            pumpAsyncLocked();
            // The local write happens without io_, for the same reason as the upload's source
            // reads.
            lock.unlock();
            const bool written = out.write(buffer.data(), n) == n;
            lock.lock();
            if (!written)
                return SSHCLIENT_ERR_LOCAL_FILE;
            done += n;
            advanceTransfer(done);
        }
    }();
    lock.unlock();
    endTransfer();
    // cancelWriting throws the partial download away, so the old local file stays untouched.
    if (rc != SSHCLIENT_OK) {
        out.cancelWriting();
        return rc;
    }
    if (!out.commit()) {
        klog::error("Cannot write {}: {}", localPathUtf8, klog::text(out.errorString()));
        return SSHCLIENT_ERR_LOCAL_FILE;
    }
    return SSHCLIENT_OK;
}

void SshSession::beginTransfer(std::int64_t total)
{
    // The counters are reset before transferring_ is raised, so progress never shows figures from
    // the previous transfer.
    transferDone_ = 0;
    transferTotal_ = total;
    transferUnseen_ = false;
    transferring_ = true;
}

void SshSession::advanceTransfer(std::int64_t done)
{
    transferDone_ = done;
}

void SshSession::endTransfer()
{
    // The exchange lets only a transfer that was actually running mark its final figures as
    // unseen.
    if (transferring_.exchange(false)) {
        transferUnseen_ = true;
        wake_.set(); // the reader reports the last figures
    }
}

bool SshSession::progress(int *done, int *total)
{
    // Returns true once more after the end: the exchange clears transferUnseen_, so that extra
    // report comes exactly once.
    if (!transferring_ && !transferUnseen_.exchange(false))
        return false;
    std::int64_t d = transferDone_, t = transferTotal_;
    // Halves both counts until they fit in an int, which keeps their ratio. For example, 3 GiB of
    // 6 GiB (3221225472 of 6442450944) becomes 805306368 of 1610612736 after two halvings.
    while (t > INT_MAX || d > INT_MAX) {
        d >>= 1;
        t >>= 1;
    }
    *done = static_cast<int>(d);
    *total = static_cast<int>(t);
    return true;
}
