#pragma once

#include <string>

// Every command runs on the board inside a small POSIX sh wrapper, because
// OpenSSH refuses "signal" requests on root sessions: without it, a command
// that outlives its time-out or is stopped could not be ended.
//
// The wrapper runs the command with the login shell ($SHELL -c, as sshd
// itself would) and stdin from /dev/null, and keeps a watcher on the
// channel's stdin. When the client sends EOF, the watcher sends TERM to the
// session's process group (sshd makes every session its own group), and KILL
// a second later. The command's exit status and output pass through
// unchanged; when it ends normally the watcher is ended with it.
namespace RemoteCommand {

// Lines: the command's standard output is line-buffered (stdbuf -oL where
// the board has it), so programs that buffer their output when it is not a
// terminal (ping, iperf3, grep) deliver each line when they print it.
// Standard error stays unbuffered, as C programs keep it anyway. AsIs: the
// command runs with the buffering it chooses.
enum class Buffering { AsIs, Lines };

// The text to send in the exec request for command.
std::string wrap(const std::string &command, Buffering buffering = Buffering::AsIs);

// command in single quotes for sh, with embedded single quotes escaped.
std::string shellQuote(const std::string &command);

} // namespace RemoteCommand
