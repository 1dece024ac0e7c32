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

// The text to send in the exec request for command.
std::string wrap(const std::string &command);

// command in single quotes for sh, with embedded single quotes escaped.
std::string shellQuote(const std::string &command);

} // namespace RemoteCommand
