#pragma once

// Our SSH client: C-style functions on an integer session handle, over libssh.
//
// Handles are > 0 and never reused within a process. Text crosses as
// NUL-terminated UTF-8. Functions that report success return 0; any other
// value is one of the codes below.
//
// Threads: one thread may poll the *Async functions while another calls the
// *Sync ones on the same handle. libssh forbids two threads in one session at
// once, so each session has one mutex that is only ever held for short steps:
// a Sync call loops "lock, do one step (read what is there, write one chunk),
// pump the running asynchronous command's output into its queue, unlock,
// wait briefly on the socket". The Async calls never wait for the mutex: they
// try it, pump when they get it, and otherwise hand out what the Sync side
// has already pumped. So a long upload never stalls the output of a running
// command, and a poll never blocks its caller.
//
// Host keys: on first contact a board's key is recorded in
// config/kelvaron/known_hosts (relative to the working directory). A board
// that later shows a different key is refused before any password is sent;
// the log names both SHA256 fingerprints and the file to edit.
//
// Live output: an asynchronous command runs with its standard output
// line-buffered (stdbuf -oL, where the board has coreutils' stdbuf), so
// programs that buffer their output when it is not a terminal (ping, iperf3,
// grep, sed) deliver each line when they print it, also behind "ip netns
// exec" and in pipelines, since every child inherits the setting. Standard
// error keeps its own stream ("[err] "), unbuffered as C programs keep it.
// Not a pseudo-terminal: that would merge standard error into the output,
// turn line ends into CR LF and slow bulk output down. The limit: stdbuf
// reaches only dynamically linked programs that use C stdio with its default
// buffering; statically linked ones and mawk (Debian's awk, which buffers
// its own way unless run as "awk -W interactive") still buffer. Blocking
// commands (ExecuteCommandSync) run as they are.
//
// Dead peers: a connected session is watched by whoever calls
// SSHClientWaitAsync (SSHHelper's reader). When the board has sent nothing
// for 5 s it gets a keepalive (the global request keepalive@openssh.com,
// which sshd must answer); 3 keepalives in a row without any answer (so at
// most 20 s of silence), a closed or failed socket, or a failed read or
// write make the session dead. Then:
//  - a running asynchronous command is ended at once with
//    SSHCLIENT_ERR_DISCONNECTED as its result, after the output that came;
//  - SSHClientIsConnected returns 0 and the Sync calls fail with
//    SSHCLIENT_ERR_DISCONNECTED while the library reconnects: to the same
//    host and port with the saved user and password, only when the board
//    shows the same host key as when the session was made. A try is bounded
//    by the connect time-out; a failed one is repeated a second later, for
//    up to 30 s after the drop;
//  - back: the read output carries the "[reconnected]" marker (after the
//    end of the dropped command) and the handle works as before;
//  - not back within the 30 s, or the board shows another host key, or it
//    refuses the saved password: the session is lost for good
//    (SSHClientGetLinkStateAsync), and the handle only waits to be closed.

enum SSHClientCode {
    SSHCLIENT_OK = 0,
    SSHCLIENT_ERR_HANDLE = -101,       // no session with this handle
    SSHCLIENT_ERR_ARGUMENT = -102,     // missing or malformed argument
    SSHCLIENT_ERR_DISCONNECTED = -103, // the session is down
    SSHCLIENT_ERR_CHANNEL = -104,      // the command could not be started
    SSHCLIENT_ERR_TIMEOUT = -105,      // the command outlived its time-out and was ended
    SSHCLIENT_ERR_BUSY = -106,         // an asynchronous command is running already
    SSHCLIENT_ERR_LOCAL_FILE = -107,   // a local file could not be read or written
    SSHCLIENT_ERR_REMOTE_FILE = -108,  // a remote file or folder could not be read or written
    SSHCLIENT_ERR_CONNECT = -110,      // no TCP connection or no key exchange
    SSHCLIENT_ERR_HOSTKEY = -111,      // the host key differs from the recorded one
    SSHCLIENT_ERR_KNOWNHOSTS = -112,   // the known_hosts file could not be read or written
    SSHCLIENT_ERR_AUTH = -113,         // the login was refused
};

extern "C" {

// args: "--host H --port P --user U --pass W --timeout MS [--localIp IP]";
// values plain or double-quoted with backslash escapes (SshArgs::quote).
// Returns the new handle (> 0) or a negative SSHClientCode.
int SSHClientConnect(const char *args);
// Non-zero while the session is up.
int SSHClientIsConnected(int handle);
// Ends the session and every command on it; the handle becomes invalid.
int SSHClientClose(int handle);

// Runs command and waits for it, at most timeoutMs (<= 0: no limit). On 0 the
// output holds stdout and stderr in arrival order, cut at a character
// boundary to fit outputSize - 1 bytes and NUL-terminated, and *exitCode the
// command's exit status (128 + signal number when a signal ended it, -1 when
// the board did not say). A command that outlives its time-out is ended with
// its whole process group (TERM, then KILL a second later; see
// remotecommand.h), its channel is closed and SSHCLIENT_ERR_TIMEOUT returned.
int SSHClientExecuteCommandSync(int handle, const char *command, char *output, int outputSize, int *exitCode,
                                int timeoutMs);

// Starts command and returns at once; flags must be 0. One command at a time.
int SSHClientStartCommandAsync(int handle, const char *command, int flags);
// Copies waiting output (with the "[out] " / "[err] " markers) into buffer;
// *bytesRead is 0 when nothing is waiting. Never blocks. flags must be 0.
int SSHClientReadOutputAsync(int handle, char *buffer, int bufferSize, int *bytesRead, int flags);
// Non-zero while the command runs or its output has not all been read.
int SSHClientIsCommandRunningAsync(int handle);
// Exit status of the last finished command (as for the Sync call).
int SSHClientGetCommandResultAsync(int handle);
// Ends the running command with its process group (TERM, then KILL a second
// later); when this returns the command has ended.
int SSHClientStopCommandAsync(int handle);

// Sleeps until output, a command's end or transfer progress may be waiting
// to be read, until SSHClientWakeAsync, or until timeoutMs has passed (< 0:
// no limit); keeps the session alive and brings it back on the way (see
// above). An idle session costs no CPU here. Meant for one reader thread
// per handle; never call it where a blocking wait would hurt.
int SSHClientWaitAsync(int handle, int timeoutMs);
// Makes SSHClientWaitAsync return at once (now or at its next call), also
// in the middle of a reconnection attempt. Never blocks.
int SSHClientWakeAsync(int handle);

enum SSHClientLinkState {
    SSHCLIENT_LINK_UP = 1,           // connected
    SSHCLIENT_LINK_RECONNECTING = 2, // dropped; the library is bringing it back
    SSHCLIENT_LINK_LOST = 3,         // dropped for good
};
// One of SSHClientLinkState, or a negative SSHClientCode. When lost, the
// reason (English, for the log) is copied into reason (NUL-terminated, cut
// to reasonSize - 1 bytes) if reason is not null.
int SSHClientGetLinkStateAsync(int handle, char *reason, int reasonSize);

// keepMode non-zero: the remote file gets the local file's permission bits;
// otherwise a new file gets 0644 and an existing one keeps its mode. Missing
// remote folders are created.
int SSHClientUploadFileSync(int handle, const char *localPath, const char *remotePath, int keepMode);
// The local file is replaced only once the whole download is in.
int SSHClientDownloadFileSync(int handle, const char *remotePath, const char *localPath);
// executable non-zero: the file is made 0755.
int SSHClientWriteContentToRemoteFileSync(int handle, const char *content, const char *remotePath, int executable);
int SSHClientEnsureRemoteDirectoryExistsSync(int handle, const char *directory);

// 1 while a transfer runs (and once more after it ended, with its final
// figures), 0 otherwise. Files over 2 GiB are reported in coarser units, so
// both numbers always fit.
int SSHClientGetFileProgressAsync(int handle, int *bytesDone, int *bytesTotal);

} // extern "C"
