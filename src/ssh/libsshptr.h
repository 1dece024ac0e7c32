/*
 * Wraps each libssh and SFTP handle type in a std::unique_ptr whose deleter makes the matching
 * release call, so ownership moves with the pointer and the handle is released when its owner goes
 * out of scope.
 */
#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <memory>

// Owning handles for libssh objects. Each type has exactly one way to be
// released, so a handle can never be freed twice or with the wrong call.
namespace LibSsh {

struct SessionDeleter {
    // A connected session is disconnected before it is freed; one that never connected goes
    // straight to ssh_free.
    void operator()(ssh_session s) const
    {
        if (ssh_is_connected(s))
            ssh_disconnect(s);
        ssh_free(s);
    }
};
struct ChannelDeleter {
    void operator()(ssh_channel c) const
    {
        // An open channel is closed first, so the server sees the channel end before it is freed.
        if (ssh_channel_is_open(c))
            ssh_channel_close(c);
        ssh_channel_free(c);
    }
};
struct SftpDeleter {
    void operator()(sftp_session s) const { sftp_free(s); }
};
struct SftpFileDeleter {
    void operator()(sftp_file f) const { sftp_close(f); }
};
struct SftpAttributesDeleter {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
struct KeyDeleter {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};
struct KnownHostsEntryDeleter {
    void operator()(ssh_knownhosts_entry *e) const { ssh_knownhosts_entry_free(e); }
};
struct StringDeleter {
    void operator()(char *s) const { ssh_string_free_char(s); }
};
struct HashDeleter {
    // ssh_clean_pubkey_hash takes the pointer's address; the deleter gets its own copy, so only
    // that copy is set to null.
    void operator()(unsigned char *h) const { ssh_clean_pubkey_hash(&h); }
};

using Session = std::unique_ptr<ssh_session_struct, SessionDeleter>;
using Channel = std::unique_ptr<ssh_channel_struct, ChannelDeleter>;
using Sftp = std::unique_ptr<sftp_session_struct, SftpDeleter>;
using SftpFile = std::unique_ptr<sftp_file_struct, SftpFileDeleter>;
using SftpAttributes = std::unique_ptr<sftp_attributes_struct, SftpAttributesDeleter>;
using Key = std::unique_ptr<ssh_key_struct, KeyDeleter>;
using KnownHostsEntry = std::unique_ptr<ssh_knownhosts_entry, KnownHostsEntryDeleter>;
using String = std::unique_ptr<char, StringDeleter>;
using Hash = std::unique_ptr<unsigned char, HashDeleter>;

} // namespace LibSsh
