#include "sshsession.h"

#include "klog.h"
#include "knownhosts.h"
#include "remotecommand.h"
#include "socketwatch.h"
#include "sshclient.h"

#include <libssh/callbacks.h>

#include <cstring>
#include <thread>

namespace {

// Output of the asynchronous command waiting beyond this stays in libssh,
// whose flow control then holds the board back.
constexpr std::size_t AsyncQueueCap = 4 * 1024 * 1024;
constexpr std::size_t ReadChunk = 64 * 1024;
// Later blocking steps (opening a channel, one SFTP request) are bounded
// by this, so a dead link fails them instead of hanging.
constexpr long StepTimeoutUsec = 15L * 1000 * 1000;
// The board's wrapper sends TERM at once and KILL after a second.
constexpr auto StopGrace = std::chrono::milliseconds(1800);

int signalExitCode(const char *name)
{
    static const struct {
        const char *name;
        int number;
    } table[] = {{"HUP", 1},   {"INT", 2},   {"QUIT", 3},  {"ILL", 4},   {"ABRT", 6},  {"BUS", 7},
                 {"FPE", 8},   {"KILL", 9},  {"USR1", 10}, {"SEGV", 11}, {"USR2", 12}, {"PIPE", 13},
                 {"ALRM", 14}, {"TERM", 15}};
    for (const auto &entry : table)
        if (name && std::strcmp(name, entry.name) == 0)
            return 128 + entry.number;
    return 255;
}

// Copies text into a C buffer of size bytes, cut at a character boundary,
// always NUL-terminated.
void copyOut(const std::string &text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    if (n < text.size()) {
        std::size_t back = 0;
        while (n > 0 && back < 3 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
            ++back;
        }
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

struct SshSession::Command {
    // Declared before the channel so that it outlives it: closing the channel
    // may still process packets that reach these callbacks.
    ssh_channel_callbacks_struct callbacks{};
    std::atomic<bool> exitKnown{false};
    std::atomic<int> exitCode{-1};
    // Set whenever libssh buffers data of this channel, whichever stream
    // the caller was reading at the time.
    bool arrived = false;
    LibSsh::Channel channel;

    // libssh may keep a freed channel until the board confirms the close and
    // would still call its callbacks then: unhook them first.
    ~Command()
    {
        if (channel && callbacks.size != 0)
            ssh_remove_channel_callbacks(channel.get(), &callbacks);
    }

    // Takes nothing: the data stays in libssh's buffer for the reads.
    static int onData(ssh_session, ssh_channel, void *, uint32_t, int, void *self)
    {
        static_cast<Command *>(self)->arrived = true;
        return 0;
    }
    static void onExitStatus(ssh_session, ssh_channel, int status, void *self)
    {
        auto *cmd = static_cast<Command *>(self);
        cmd->exitCode = status;
        cmd->exitKnown = true;
    }
    static void onExitSignal(ssh_session, ssh_channel, const char *signal, int, const char *, const char *,
                             void *self)
    {
        auto *cmd = static_cast<Command *>(self);
        cmd->exitCode = signalExitCode(signal);
        cmd->exitKnown = true;
    }
};

SshSession::SshSession() = default;

SshSession::~SshSession()
{
    close();
}

LibSsh::Session SshSession::newSession(long timeoutUsec) const
{
    LibSsh::Session session(ssh_new());
    if (!session)
        return session;
    ssh_session s = session.get();
    unsigned int port = static_cast<unsigned int>(args_.port);
    bool processConfig = false;
    ssh_options_set(s, SSH_OPTIONS_HOST, args_.host.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, args_.user.c_str());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &timeoutUsec);
    // The user's ~/.ssh/config and the system known hosts have no say over
    // the boards: the tool keeps its own file.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHostsPath_.c_str());
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHostsPath_.c_str());
    if (!args_.localIp.empty() && ssh_options_set(s, SSH_OPTIONS_BINDADDR, args_.localIp.c_str()) != SSH_OK) {
        klog::error("Invalid local address {} for the SSH connection", args_.localIp);
        session.reset();
    }
    return session;
}

int SshSession::connect(const SshArgs::ConnectArgs &args, const std::string &knownHostsPath)
{
    std::lock_guard<std::mutex> lock(io_);
    args_ = args;
    knownHostsPath_ = knownHostsPath;
    const long timeoutUsec = (args.timeoutMs > 0 ? args.timeoutMs : 10000) * 1000L;
    LibSsh::Session session = newSession(timeoutUsec);
    if (!session)
        return args.localIp.empty() ? SSHCLIENT_ERR_CONNECT : SSHCLIENT_ERR_ARGUMENT;
    ssh_session s = session.get();

    if (ssh_connect(s) != SSH_OK) {
        klog::warning("SSH connection to {}:{} failed: {}", args.host, args.port, ssh_get_error(s));
        return SSHCLIENT_ERR_CONNECT;
    }
    switch (KnownHosts::check(s, knownHostsPath, args.host, args.port)) {
    case KnownHosts::Verdict::Trusted:
    case KnownHosts::Verdict::Recorded:
        break;
    case KnownHosts::Verdict::Refused:
        return SSHCLIENT_ERR_HOSTKEY;
    case KnownHosts::Verdict::Error:
        return SSHCLIENT_ERR_KNOWNHOSTS;
    }
    const int auth = authenticate(s, args.password);
    if (auth != SSHCLIENT_OK) {
        klog::warning("SSH login to {}:{} as {} was refused: {}", args.host, args.port, args.user,
                      ssh_get_error(s));
        return auth;
    }
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) == SSH_OK)
        hostKey_.reset(key);
    host_ = args.host;
    startedLocked(std::move(session));
    klog::info("SSH connected to {}:{} as {}", args.host, args.port, args.user);
    return SSHCLIENT_OK;
}

void SshSession::startedLocked(LibSsh::Session session)
{
    ssh_session s = session.get();
    ssh_set_blocking(s, 1);
    const long timeoutUsec = (args_.timeoutMs > 0 ? args_.timeoutMs : 10000) * 1000L;
    long stepTimeout = std::max(timeoutUsec, StepTimeoutUsec);
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &stepTimeout);
    counter_ = ssh_counter_struct{};
    ssh_set_counters(s, &counter_, nullptr);
    seenInBytes_ = 0;
    unanswered_ = 0;
    nextKeepalive_ = Clock::now() + KeepaliveInterval;
    const int fd = ssh_get_fd(s);
    if (fd >= 0)
        SocketWatch::enableKeepAlive(fd);
    // The old session's SFTP channel goes before the session it lives in.
    sftp_.reset();
    session_ = std::move(session);
    fd_ = fd;
    link_ = Link::Up;
    alive_ = true;
}

int SshSession::authenticate(ssh_session s, const std::string &password, const std::function<Step()> &again)
{
    // Repeats a non-blocking step until it is done or again() gives up.
    const auto run = [&again](const std::function<int()> &step) {
        int rc = step();
        while (rc == SSH_AUTH_AGAIN && again && again() == Step::Go)
            rc = step();
        return rc;
    };
    int rc = run([s] { return ssh_userauth_none(s, nullptr); });
    if (rc == SSH_AUTH_AGAIN)
        return SSHCLIENT_ERR_CONNECT;
    if (rc == SSH_AUTH_SUCCESS)
        return SSHCLIENT_OK;
    if (rc == SSH_AUTH_ERROR)
        return SSHCLIENT_ERR_CONNECT;
    const int methods = ssh_userauth_list(s, nullptr);
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        rc = run([s, &password] { return ssh_userauth_password(s, nullptr, password.c_str()); });
        if (rc == SSH_AUTH_SUCCESS)
            return SSHCLIENT_OK;
        if (rc == SSH_AUTH_ERROR || rc == SSH_AUTH_AGAIN)
            return SSHCLIENT_ERR_CONNECT;
    }
    if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
        // Boards that only offer keyboard-interactive ask for the same
        // password through a prompt.
        const auto kbdint = [s] { return ssh_userauth_kbdint(s, nullptr, nullptr); };
        rc = run(kbdint);
        for (int round = 0; rc == SSH_AUTH_INFO && round < 5; ++round) {
            const int prompts = ssh_userauth_kbdint_getnprompts(s);
            for (int i = 0; i < prompts; ++i)
                ssh_userauth_kbdint_setanswer(s, static_cast<unsigned int>(i), password.c_str());
            rc = run(kbdint);
        }
        if (rc == SSH_AUTH_SUCCESS)
            return SSHCLIENT_OK;
    }
    return SSHCLIENT_ERR_AUTH;
}

bool SshSession::isConnected()
{
    if (!alive_)
        return false;
    const int fd = fd_;
    if (fd >= 0 && SocketWatch::peerClosed(fd) && alive_.exchange(false))
        wake_.set(); // the reader ends the command and reconnects
    return alive_;
}

void SshSession::close()
{
    alive_ = false;
    closed_ = true;
    wake();
    std::lock_guard<std::mutex> lock(io_);
    pending_.reset();
    if (async_)
        finishAsyncLocked(-1);
    sftp_.reset();
    session_.reset();
    fd_ = -1;
    queue_.clear();
}

void SshSession::noteErrorLocked()
{
    if (!session_ || !ssh_is_connected(session_.get())) {
        if (alive_.exchange(false)) {
            klog::warning("SSH session to {} was lost", host_);
            wake_.set();
        }
    }
}

void SshSession::waitForData(int ms) const
{
    // Another thread may have pulled our data off the socket already, so
    // this only bounds the wait; the caller looks at its channel again.
    const int fd = fd_;
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    SocketWatch::waitReadable(fd, ms);
}

std::unique_ptr<SshSession::Command> SshSession::openCommandLocked(const std::string &command,
                                                                  RemoteCommand::Buffering buffering)
{
    if (!session_ || !alive_)
        return nullptr;
    auto cmd = std::make_unique<Command>();
    cmd->channel.reset(ssh_channel_new(session_.get()));
    if (!cmd->channel)
        return nullptr;
    if (ssh_channel_open_session(cmd->channel.get()) != SSH_OK) {
        klog::error("Cannot open an SSH channel to {}: {}", host_, ssh_get_error(session_.get()));
        noteErrorLocked();
        return nullptr;
    }
    ssh_callbacks_init(&cmd->callbacks);
    cmd->callbacks.userdata = cmd.get();
    cmd->callbacks.channel_data_function = &Command::onData;
    cmd->callbacks.channel_exit_status_function = &Command::onExitStatus;
    cmd->callbacks.channel_exit_signal_function = &Command::onExitSignal;
    ssh_set_channel_callbacks(cmd->channel.get(), &cmd->callbacks);
    if (ssh_channel_request_exec(cmd->channel.get(), RemoteCommand::wrap(command, buffering).c_str()) != SSH_OK) {
        klog::error("The board {} refused to run a command: {}", host_, ssh_get_error(session_.get()));
        noteErrorLocked();
        return nullptr;
    }
    return cmd;
}

bool SshSession::readChannelLocked(Command &cmd, const Sink &sink, std::size_t limit, bool *failed)
{
    // Once the board has sent EOF, libssh's reads stop taking packets off the
    // socket, so the exit status that follows would never be seen. Asking
    // for it in non-blocking mode takes whatever has arrived, without waiting.
    if (!cmd.exitKnown) {
        ssh_session s = session_.get();
        const int blocking = ssh_is_blocking(s);
        ssh_set_blocking(s, 0);
        if (ssh_channel_get_exit_status(cmd.channel.get()) == SSH_ERROR)
            *failed = true;
        ssh_set_blocking(s, blocking);
    }
    char buffer[ReadChunk];
    bool any = false;
    for (int stream = 0; stream < 2; ++stream) {
        std::size_t budget = limit;
        while (budget > 0) {
            const uint32_t want = static_cast<uint32_t>(std::min(budget, sizeof buffer));
            const int n = ssh_channel_read_nonblocking(cmd.channel.get(), buffer, want, stream);
            if (n == SSH_ERROR) {
                *failed = true;
                break;
            }
            if (n <= 0)
                break;
            sink(stream == 1, buffer, static_cast<std::size_t>(n));
            budget -= std::min(budget, static_cast<std::size_t>(n));
            any = true;
        }
    }
    return any;
}

bool SshSession::commandEndedLocked(Command &cmd)
{
    ssh_channel ch = cmd.channel.get();
    if (ssh_channel_is_closed(ch))
        return true;
    return ssh_channel_is_eof(ch) && cmd.exitKnown;
}

void SshSession::stopRemoteLocked(Command &cmd, std::unique_lock<std::mutex> &lock)
{
    // EOF on its stdin makes the board-side wrapper end the command's whole
    // process group (see remotecommand.h).
    if (ssh_channel_send_eof(cmd.channel.get()) != SSH_OK)
        return;
    const Sink discard = [](bool, const char *, std::size_t) {};
    const auto deadline = Clock::now() + StopGrace;
    while (Clock::now() < deadline) {
        bool failed = false;
        readChannelLocked(cmd, discard, SIZE_MAX, &failed);
        pumpAsyncLocked();
        if (failed || commandEndedLocked(cmd))
            return;
        lock.unlock();
        waitForData(5);
        lock.lock();
    }
}

int SshSession::executeSync(const std::string &command, char *output, int outputSize, int *exitCode, int timeoutMs)
{
    InFlight inFlight(*this);
    if (!alive_)
        return SSHCLIENT_ERR_DISCONNECTED;
    std::unique_lock<std::mutex> lock(io_);
    std::unique_ptr<Command> cmd = openCommandLocked(command, RemoteCommand::Buffering::AsIs);
    if (!cmd)
        return alive_ ? SSHCLIENT_ERR_CHANNEL : SSHCLIENT_ERR_DISCONNECTED;

    std::string text;
    const std::size_t keep = outputSize > 0 ? static_cast<std::size_t>(outputSize) : 0;
    // Whatever does not fit is read and dropped, so the command can finish.
    const Sink sink = [&text, keep](bool, const char *data, std::size_t n) {
        if (text.size() < keep)
            text.append(data, std::min(n, keep - text.size()));
    };
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    for (;;) {
        bool failed = false;
        const bool got = readChannelLocked(*cmd, sink, SIZE_MAX, &failed);
        pumpAsyncLocked();
        if (failed)
            noteErrorLocked();
        if (commandEndedLocked(*cmd)) {
            readChannelLocked(*cmd, sink, SIZE_MAX, &failed);
            break;
        }
        if (!alive_) {
            copyOut(text, output, outputSize);
            return SSHCLIENT_ERR_DISCONNECTED;
        }
        if (limited && Clock::now() >= deadline) {
            klog::warning("Command on {} exceeded its time-out of {} ms and was ended: {}", host_, timeoutMs,
                          command);
            stopRemoteLocked(*cmd, lock);
            copyOut(text, output, outputSize);
            return SSHCLIENT_ERR_TIMEOUT;
        }
        if (!got) {
            lock.unlock();
            waitForData(5);
            lock.lock();
        }
    }
    copyOut(text, output, outputSize);
    if (exitCode)
        *exitCode = cmd->exitKnown ? cmd->exitCode.load() : -1;
    return SSHCLIENT_OK;
}

int SshSession::startAsync(const std::string &command)
{
    if (!alive_)
        return SSHCLIENT_ERR_DISCONNECTED;
    std::lock_guard<std::mutex> lock(io_);
    pumpAsyncLocked();
    if (async_)
        return SSHCLIENT_ERR_BUSY;
    // Someone watches this output as it comes: see sshclient.h.
    std::unique_ptr<Command> cmd = openCommandLocked(command, RemoteCommand::Buffering::Lines);
    if (!cmd)
        return alive_ ? SSHCLIENT_ERR_CHANNEL : SSHCLIENT_ERR_DISCONNECTED;
    async_ = std::move(cmd);
    asyncResult_ = -1;
    asyncRunning_ = true;
    return SSHCLIENT_OK;
}

void SshSession::pumpAsyncLocked()
{
    if (!async_)
        return;
    Command &cmd = *async_;
    const Sink sink = [this](bool isErr, const char *data, std::size_t n) {
        queue_.append(isErr ? SshOutputQueue::Err : SshOutputQueue::Out, data, n);
    };
    bool failed = false;
    // Reading one stream may pull the other's next packet off the socket
    // into libssh; the reader then sleeps on an empty socket with output in
    // hand. So read again until a pass brings in nothing new.
    bool any = false;
    for (;;) {
        const std::size_t waiting = queue_.pending();
        if (waiting >= AsyncQueueCap)
            break;
        cmd.arrived = false;
        any |= readChannelLocked(cmd, sink, AsyncQueueCap - waiting, &failed);
        if (failed || !cmd.arrived)
            break;
    }
    if (any)
        wake_.set();
    if (failed)
        noteErrorLocked();
    if (!alive_) {
        finishAsyncLocked(SSHCLIENT_ERR_DISCONNECTED);
        return;
    }
    if (commandEndedLocked(cmd)) {
        readChannelLocked(cmd, sink, SIZE_MAX, &failed);
        finishAsyncLocked(cmd.exitKnown ? cmd.exitCode.load() : -1);
    }
}

void SshSession::finishAsyncLocked(int exitCode)
{
    queue_.flush();
    asyncResult_ = exitCode;
    async_.reset();
    asyncRunning_ = false;
    wake_.set();
}

int SshSession::readAsync(char *buffer, int size, int *count)
{
    {
        std::unique_lock<std::mutex> lock(io_, std::try_to_lock);
        if (lock.owns_lock())
            pumpAsyncLocked();
    }
    *count = static_cast<int>(queue_.take(buffer, static_cast<std::size_t>(size)));
    return SSHCLIENT_OK;
}

bool SshSession::isAsyncRunning()
{
    {
        std::unique_lock<std::mutex> lock(io_, std::try_to_lock);
        if (lock.owns_lock())
            pumpAsyncLocked();
    }
    // Still "running" while output waits, so that a reader that drains and
    // then asks always sees the last output before the end.
    return asyncRunning_ || !queue_.empty();
}

int SshSession::asyncResult() const
{
    return asyncResult_;
}

int SshSession::stopAsync()
{
    InFlight inFlight(*this);
    std::unique_lock<std::mutex> lock(io_);
    pumpAsyncLocked();
    if (!async_)
        return SSHCLIENT_OK;
    // See stopRemoteLocked; the reader may finish the command meanwhile, so
    // async_ is looked at afresh after every wait.
    ssh_channel_send_eof(async_->channel.get());
    const auto deadline = Clock::now() + StopGrace;
    while (async_ && Clock::now() < deadline) {
        pumpAsyncLocked();
        if (!async_)
            break;
        lock.unlock();
        waitForData(5);
        lock.lock();
    }
    if (async_) {
        klog::warning("Command on {} did not end when stopped; its channel was closed", host_);
        finishAsyncLocked(128 + 9);
    }
    return SSHCLIENT_OK;
}
