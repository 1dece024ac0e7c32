// Switch configuration JSON (import, sync, the first bench of a workspace):
// whatever the text, reading never crashes, and what the tool then writes
// reads back to the same text.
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
    const QByteArray written = SwitchConfigJson::toText(config);
    SwitchConfig again = defaults;
    if (!SwitchConfigJson::fromText(written, again, defaults) || SwitchConfigJson::toText(again) != written)
        std::abort();
    return 0;
}
