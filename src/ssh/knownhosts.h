#pragma once

#include <libssh/libssh.h>

#include <QByteArray>

#include <string>

// Trust on first use for board host keys, kept in our own known_hosts file.
namespace KnownHosts {

enum class Verdict {
    Trusted,  // the key matches the recorded one
    Recorded, // first contact: the key has been added to the file
    Refused,  // the key differs from the recorded one (logged with both fingerprints)
    Error,    // the file or the key could not be read or written
};

// Checks the server key of a session whose key exchange is done, before any
// credentials are sent. The session must have SSH_OPTIONS_KNOWNHOSTS set to
// path. Safe to call from several threads.
Verdict check(ssh_session session, const std::string &path, const std::string &host, int port);

// The keys a known_hosts text records for name (a host, or "[host]:port"),
// as "type SHA256:..." in file order, separated by ", "; "(none)" when
// there are none. Lines that do not parse are skipped.
std::string fingerprintsIn(const QByteArray &content, const std::string &name);

// "SHA256:..." of the key, as OpenSSH prints it; empty on failure.
std::string fingerprint(ssh_key key);

// What check() saw when it refused a key: enough to show the user and, if
// the user accepts, to record exactly that key.
struct Mismatch {
    std::string host;
    int port = 22;
    std::string path;       // the known_hosts file
    std::string recorded;   // "type SHA256:..." of every recorded key, comma-separated
    std::string offeredType;
    std::string offered;    // "SHA256:..." of the key the board showed
    std::string entryLine;  // that key as a known_hosts line
};

// The key refused last for host:port since the program started (or since it
// was trusted). False when there is none. Safe to call from several threads;
// a later refusal for the same host:port replaces the record.
bool lastMismatch(const std::string &host, int port, Mismatch *out);

// Replaces every key recorded for the mismatch's host:port with the offered
// key it holds, in one atomic write of the file; other hosts' lines stay as
// they are. False (logged) when the file could not be read or written, then
// the file is unchanged.
bool trustOfferedKey(const Mismatch &mismatch);

} // namespace KnownHosts
