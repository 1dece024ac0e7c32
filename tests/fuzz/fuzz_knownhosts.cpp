// config/kelvaron/known_hosts as our reader sees it (the recorded keys named
// in the changed-key message): any text, any host name form.
//
// libssh's own lookup of the file (ssh_session_is_known_server) is not run
// here: libssh 0.10.6 leaks an entry on some damaged lines, which would stop
// every run at once.
#include "knownhosts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const char *name : {"192.168.1.120", "[192.168.1.120]:2222"}) {
        const std::string found = KnownHosts::fingerprintsIn(bytes, name);
        if (found.empty())
            std::abort();
    }
    return 0;
}
