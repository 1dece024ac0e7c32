/*
 * Parses the connection argument string in two steps. split cuts it into tokens, undoing quote,
 * and parse reads them as option and value pairs into a ConnectArgs. Numbers are checked with
 * toInt, and problems are reported through fail.
 */
#include "sshargs.h"

#include <cerrno>
#include <cstdlib>

namespace SshArgs {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool toInt(const std::string &text, int minimum, int maximum, int &value)
{
    // Only unsigned decimal digits pass, at most ten, so a sign, a blank or 12abc fail; strtol
    // overflow on ten-digit text is caught through errno.
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || v < minimum || v > maximum)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Lets each error path set the optional text and return false in one statement.
bool fail(std::string *errorText, const std::string &why)
{
    if (errorText)
        *errorText = why;
    return false;
}

} // namespace

std::string quote(const std::string &value)
{
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        // Example: the value a"b becomes "a\"b", which split reads back as a"b.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool split(const std::string &text, std::vector<std::string> &tokens)
{
    tokens.clear();
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string token;
        // A token may mix plain and quoted parts, as a shell word does.
        while (i < n && !isBlank(text[i])) {
            // Outside quotes a backslash is kept literally; only inside quotes does it escape the
            // next character.
            if (text[i] != '"') {
                token += text[i++];
                continue;
            }
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    // A backslash as the last character leaves nothing to escape, so the whole
                    // string is rejected.
                    if (i >= n)
                        return false;
                    token += text[i++];
                } else {
                    token += c;
                }
            }
            if (!closed)
                return false;
        }
        // Pushed even when empty, so --pass "" gives an empty password instead of losing the
        // value.
        tokens.push_back(token);
    }
    return true;
}

bool parse(const std::string &text, ConnectArgs &args, std::string *errorText)
{
    std::vector<std::string> tokens;
    if (!split(text, tokens))
        return fail(errorText, "unterminated quote or escape in the connection arguments");

    // Filled separately so that args keeps its old content when any check fails; absent options
    // keep the ConnectArgs defaults (port 22, timeout 10000).
    ConnectArgs parsed;
    bool haveHost = false, haveUser = false;
    // Tokens are read in pairs, and a repeated option overwrites the earlier value. Positions are
    // one-based: in --host h --port, argument 3 has no value.
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        const std::string &key = tokens[i];
        // Tokens are never echoed: a misquoted password would end up in the log.
        if (i + 1 >= tokens.size())
            return fail(errorText, "missing value for argument " + std::to_string(i + 1));
        const std::string &value = tokens[i + 1];
        if (key == "--host") {
            parsed.host = value;
            haveHost = true;
        } else if (key == "--port") {
            if (!toInt(value, 1, 65535, parsed.port))
                return fail(errorText, "invalid port");
        } else if (key == "--user") {
            parsed.user = value;
            haveUser = true;
        } else if (key == "--pass") {
            parsed.password = value;
        } else if (key == "--timeout") {
            // The upper bound is 86400000 ms, one day.
            if (!toInt(value, 0, 24 * 3600 * 1000, parsed.timeoutMs))
                return fail(errorText, "invalid timeout");
        } else if (key == "--localIp") {
            parsed.localIp = value;
        } else {
            return fail(errorText, "unknown option at argument " + std::to_string(i + 1));
        }
    }
    if (!haveHost || parsed.host.empty())
        return fail(errorText, "no host given");
    if (!haveUser || parsed.user.empty())
        return fail(errorText, "no user given");
    args = parsed;
    return true;
}

} // namespace SshArgs
