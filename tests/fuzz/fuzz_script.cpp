// Parse then generate, as kelvaron-cli script and the configure button do:
// a configuration read from any text either fails the input check or yields
// a script and a table of well-formed veth MACs.
#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"
#include "switchconfigjson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    SwitchConfig defaults;
    defaults.ip = QStringLiteral("192.168.1.120");
    SwitchConfig config = defaults;
    if (!SwitchConfigJson::fromText(bytes, config, defaults))
        return 0;
    if (!unsafeScriptValues(config).isEmpty())
        return 0;
    NetworkScriptGenerator generator;
    const QString script = generator.generateNetworkScript(config, size % 2 == 0);
    if (script.isEmpty())
        std::abort();
    // Every veth MAC handed to the host ARP step is a plain MAC.
    for (const QString &mac : generator.vethMacTable()) {
        if (mac.size() != 17)
            std::abort();
    }
    return 0;
}
