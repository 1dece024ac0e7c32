// config/kelvaron/kelvaron.ini through the settings store's own reading and
// writing: whatever the file holds, reading never crashes (no value is
// decoded as a Qt type), and the file as saved reads back to the same
// settings without a warning.
#include "inifile.h"
#include "kelvaronsettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Values {
    QString ip, pc, veth, eth, product;
    bool autoStart, irq, udp;
    std::int32_t rows;
    bool operator==(const Values &o) const
    {
        return ip == o.ip && pc == o.pc && veth == o.veth && eth == o.eth && product == o.product
               && autoStart == o.autoStart && irq == o.irq && udp == o.udp && rows == o.rows;
    }
};

Values values(const KelvaronSettings &s)
{
    return {s.ip, s.pcIpPrefix, s.vethIpPrefix, s.ethIpPrefix, s.productIpPrefix,
            s.isConfigAutoStart, s.isConfigIRQBinding, s.isReceiveUdpBroadcast, s.logMaxRow};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    KelvaronSettings *settings = KelvaronSettings::instance();
    Common::IniFile file = Common::IniFile::fromBytes(bytes, QStringLiteral("kelvaron.ini"));
    settings->readFrom(file);
    const Values loaded = values(*settings);

    settings->writeTo(file);
    const Common::IniFile saved = Common::IniFile::fromBytes(file.toBytes(), QStringLiteral("saved.ini"));
    settings->readFrom(saved);
    if (!(values(*settings) == loaded) || !saved.warnings().empty())
        std::abort();
    return 0;
}
