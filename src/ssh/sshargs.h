#pragma once

#include <string>
#include <vector>

// The connection argument string handed to SSHClientConnect:
//   --host H --port P --user U --pass W --timeout MS [--localIp IP]
// Values may be written plain (no blanks, no quotes) or in double quotes with
// backslash escapes for '"' and '\', so that passwords and user names with
// blanks or quotes survive the round trip.
namespace SshArgs {

struct ConnectArgs {
    std::string host;
    int port = 22;
    std::string user;
    std::string password;
    int timeoutMs = 10000;
    std::string localIp;
};

// The value as one token for the argument string: always double-quoted.
std::string quote(const std::string &value);

// Splits the string into tokens, undoing quote(). False on an unterminated
// quote or a dangling backslash.
bool split(const std::string &text, std::vector<std::string> &tokens);

// Parses the whole argument string. False when a token is unknown, a value is
// missing, a number is malformed or out of range, or host or user is empty;
// errorText then names the problem (it never contains the password).
bool parse(const std::string &text, ConnectArgs &args, std::string *errorText = nullptr);

} // namespace SshArgs
