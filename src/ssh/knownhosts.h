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

} // namespace KnownHosts
