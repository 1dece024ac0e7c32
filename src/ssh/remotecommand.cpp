#include "remotecommand.h"

namespace RemoteCommand {

std::string shellQuote(const std::string &command)
{
    std::string out = "'";
    for (char c : command) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string wrap(const std::string &command, Buffering buffering)
{
    // stdbuf works by preloading a library that every dynamically linked
    // child inherits through the environment, so it reaches programs started
    // by "ip netns exec" or a pipeline too. A board without it runs the
    // command as it is.
    const char *const runner = buffering == Buffering::Lines
                                   ? "k=; command -v stdbuf >/dev/null 2>&1 && k='stdbuf -oL'; $k "
                                   : "";
    // fd 3 keeps the channel's stdin for the watcher: an asynchronous list
    // gets /dev/null as stdin before its own redirections are applied.
    return "exec 3<&0; "
           "( trap '' TERM; cat <&3 >/dev/null 2>&1; kill -TERM 0; sleep 1; kill -KILL 0 ) >/dev/null 2>&1 & "
           "w=$!; exec 3<&-; " +
           std::string(runner) + "\"${SHELL:-/bin/sh}\" -c " +
           shellQuote(command) +
           " </dev/null; r=$?; kill -KILL $w 2>/dev/null; exit $r";
}

} // namespace RemoteCommand
