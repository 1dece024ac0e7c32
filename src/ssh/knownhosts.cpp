/*
 * Implements trust on first use for board host keys on top of libssh. check asks libssh how the
 * session's key compares with the file, and records an unknown key by appending its exported line.
 * On a changed key it logs both fingerprints and keeps a Mismatch. Refused keys sit in a
 * process-wide map keyed by the known_hosts name; lastMismatch reads it, and trustOfferedKey
 * clears an entry after rewriting the file. fileMutex serializes this process's reads and writes
 * of the file and mismatchMutex guards the map; where both are held, fileMutex is taken first.
 */
#include "knownhosts.h"

#include "atomicwrite.h"
#include "klog.h"
#include "libsshptr.h"

#include <QFile>

#include <map>
#include <mutex>

namespace KnownHosts {
namespace {

std::mutex &fileMutex()
{
    static std::mutex m;
    return m;
}

// The name a known_hosts line uses for this host.
std::string entryName(const std::string &host, int port)
{
    // Port 22 gives board.local and 2222 gives [board.local]:2222, the form OpenSSH writes for
    // non-default ports.
    if (port == 22)
        return host;
    return "[" + host + "]:" + std::to_string(port);
}

// Fingerprints of the keys recorded for the host (all types, in file order).
std::string recordedFingerprints(const std::string &path, const std::string &name)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    // An unreadable file shows as (unreadable) in the log text instead of stopping the refusal.
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    return fingerprintsIn(file.readAll(), name);
}

std::mutex &mismatchMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, Mismatch> &mismatches()
{
    static std::map<std::string, Mismatch> table;
    return table;
}

void rememberMismatch(ssh_session session, const std::string &path, const std::string &host, int port,
                      const std::string &recorded, const std::string &type, const std::string &offered)
{
    char *raw = nullptr;
    // If libssh cannot export the offered key, nothing is stored, so lastMismatch keeps whatever
    // it held before.
    if (ssh_session_export_known_hosts_entry(session, &raw) != SSH_OK)
        return;
    LibSsh::String line(raw);
    Mismatch m;
    m.host = host;
    m.port = port;
    m.path = path;
    m.recorded = recorded;
    m.offeredType = type;
    m.offered = offered;
    m.entryLine = line.get();
    // Trailing line ends are cut so that trustOfferedKey can append exactly one.
    while (!m.entryLine.empty() && (m.entryLine.back() == '\n' || m.entryLine.back() == '\r'))
        m.entryLine.pop_back();
    std::lock_guard<std::mutex> lock(mismatchMutex());
    mismatches()[entryName(host, port)] = std::move(m);
}

bool record(ssh_session session, const std::string &path)
{
    char *raw = nullptr;
    if (ssh_session_export_known_hosts_entry(session, &raw) != SSH_OK)
        return false;
    LibSsh::String line(raw);

    // Held across the read and the write, so two threads recording different hosts cannot each
    // write back a copy that lacks the other's line.
    std::lock_guard<std::mutex> lock(fileMutex());
    const QString file = QString::fromLocal8Bit(path.c_str());
    QByteArray content;
    QFile existing(file);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        content = existing.readAll();
        existing.close();
        // Without this, a file ending mid-line would get the new entry glued onto its last line.
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
    }
    content += QByteArray(line.get());
    if (!content.endsWith('\n'))
        content += '\n';
    QString why;
    if (!Common::Utils::writeFileAtomically(file, content, &why)) {
        klog::error("Cannot write the known hosts file {}: {}", path, klog::text(why));
        return false;
    }
    return true;
}

} // namespace

std::string fingerprintsIn(const QByteArray &content, const std::string &name)
{
    std::string found;
    // Lines are trimmed, so CRLF files and indented lines parse too.
    for (const QByteArray &rawLine : content.split('\n')) {
        const std::string line = rawLine.trimmed().toStdString();
        if (line.empty() || line[0] == '#')
            continue;
        ssh_knownhosts_entry *raw = nullptr;
        // With name as the host filter, parsing succeeds only for lines recorded for that host, so
        // other hosts' lines land here and are skipped.
        if (ssh_known_hosts_parse_line(name.c_str(), line.c_str(), &raw) != SSH_OK) {
            ssh_knownhosts_entry_free(raw);
            continue;
        }
        LibSsh::KnownHostsEntry entry(raw);
        if (!entry->publickey)
            continue;
        if (!found.empty())
            found += ", ";
        found += std::string(ssh_key_type_to_char(ssh_key_type(entry->publickey))) + " " +
                 fingerprint(entry->publickey);
    }
    return found.empty() ? "(none)" : found;
}

std::string fingerprint(ssh_key key)
{
    unsigned char *rawHash = nullptr;
    size_t length = 0;
    // Hash and text are owned by LibSsh handles, so either failure returns an empty string without
    // leaking.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &rawHash, &length) != 0)
        return {};
    LibSsh::Hash hash(rawHash);
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash.get(), length);
    if (!text)
        return {};
    LibSsh::String owned(text);
    return std::string(owned.get());
}

Verdict check(ssh_session session, const std::string &path, const std::string &host, int port)
{
    ssh_key rawKey = nullptr;
    if (ssh_get_server_publickey(session, &rawKey) != SSH_OK) {
        klog::error("The SSH server {} did not present a host key", host);
        return Verdict::Error;
    }
    LibSsh::Key key(rawKey);
    const std::string offered = fingerprint(key.get());
    const char *type = ssh_key_type_to_char(ssh_key_type(key.get()));

    // The lock covers only libssh's read of the file, so that read never interleaves with record
    // or trustOfferedKey in another thread. It is released before the switch because record takes
    // the same non-recursive mutex.
    std::unique_lock<std::mutex> lock(fileMutex());
    const ssh_known_hosts_e state = ssh_session_is_known_server(session);
    lock.unlock();

    switch (state) {
    case SSH_KNOWN_HOSTS_OK:
        return Verdict::Trusted;
    // A different key of the same type (CHANGED) and a recorded key of another type only (OTHER)
    // are both refused.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
        const std::string recorded = recordedFingerprints(path, entryName(host, port));
        klog::error("Host key of {} has changed: recorded {}, offered {} {}. The connection was refused "
                    "before logging in. If the board was really reinstalled, remove its line from {}",
                    entryName(host, port), recorded, type, offered, path);
        rememberMismatch(session, path, host, port, recorded, type, offered);
        return Verdict::Refused;
    }
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    // NOT_FOUND (no file yet) and UNKNOWN (no line for the host) both lead to first-contact
    // recording.
    case SSH_KNOWN_HOSTS_UNKNOWN:
        if (!record(session, path))
            return Verdict::Error;
        klog::info("Recorded the host key of {} ({} {}) in {}", entryName(host, port), type, offered, path);
        return Verdict::Recorded;
    // ERROR, and any state not listed, falls through to the error log below.
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    klog::error("Cannot check the host key of {} against {}: {}", entryName(host, port), path,
                ssh_get_error(session));
    return Verdict::Error;
}

bool lastMismatch(const std::string &host, int port, Mismatch *out)
{
    std::lock_guard<std::mutex> lock(mismatchMutex());
    const auto it = mismatches().find(entryName(host, port));
    if (it == mismatches().end())
        return false;
    // out may be null, to ask only whether a refusal is held.
    if (out)
        *out = it->second;
    return true;
}

bool trustOfferedKey(const Mismatch &mismatch)
{
    const std::string name = entryName(mismatch.host, mismatch.port);
    if (mismatch.entryLine.empty()) {
        klog::error("No host key to record for {}", name);
        return false;
    }
    std::lock_guard<std::mutex> lock(fileMutex());
    const QString file = QString::fromLocal8Bit(mismatch.path.c_str());
    QFile existing(file);
    // Unlike record, this fails on a missing or unreadable file.
    if (!existing.open(QIODevice::ReadOnly)) {
        klog::error("Cannot read the known hosts file {}", mismatch.path);
        return false;
    }
    const QList<QByteArray> lines = existing.readAll().split('\n');
    existing.close();

    QByteArray content;
    int dropped = 0;
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        // Blank lines are dropped from the rewritten file; comments and other hosts' lines are
        // copied as read, untrimmed.
        if (line.isEmpty())
            continue;
        if (line[0] != '#') {
            ssh_knownhosts_entry *parsed = nullptr;
            const int rc = ssh_known_hosts_parse_line(name.c_str(), line.constData(), &parsed);
            ssh_knownhosts_entry_free(parsed);
            // A line that parses for this name is one of its old keys; it is dropped and counted
            // for the log.
            if (rc == SSH_OK) {
                ++dropped;
                continue;
            }
        }
        content += raw;
        content += '\n';
    }
    content += QByteArray::fromStdString(mismatch.entryLine);
    content += '\n';
    QString why;
    if (!Common::Utils::writeFileAtomically(file, content, &why)) {
        klog::error("Cannot write the known hosts file {}: {}", mismatch.path, klog::text(why));
        return false;
    }
    klog::warning("The user trusted the new host key of {} ({} {}); {} recorded key(s) replaced in {}", name,
                  mismatch.offeredType, mismatch.offered, dropped, mismatch.path);
    std::lock_guard<std::mutex> forget(mismatchMutex());
    const auto it = mismatches().find(name);
    // The record is cleared only if it still holds this key; a refusal of yet another key that
    // arrived meanwhile stays for the user.
    if (it != mismatches().end() && it->second.entryLine == mismatch.entryLine)
        mismatches().erase(it);
    return true;
}

} // namespace KnownHosts
