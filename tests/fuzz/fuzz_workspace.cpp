// Workspace files (open workspace, the default workspace at start): whatever
// the text, reading never crashes; a successful read yields at least one
// bench, and every bench survives a write and a read.
#include "switchconfigjson.h"
#include "workspacestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const WorkspaceStore store;
    QList<SwitchConfig> benches;
    if (!store.loadText(bytes, QStringLiteral("fuzz.json"), benches))
        return 0;
    if (benches.isEmpty())
        std::abort();
    for (const SwitchConfig &bench : benches) {
        const QByteArray written = SwitchConfigJson::toText(bench);
        SwitchConfig again;
        if (!SwitchConfigJson::fromText(written, again, SwitchConfig())
            || SwitchConfigJson::toText(again) != written)
            std::abort();
    }
    return 0;
}
