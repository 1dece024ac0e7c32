/*
 * Holds the program settings as public fields. They are filled from an INI file when the single
 * instance is first built, and written back on request through an atomic update of that file. Nine
 * keys go through readFrom and writeTo. The SSH fields are never read from or written to the file,
 * so they keep their in-class values. The JSON calls hand switch configurations to
 * SwitchConfigJson, together with a default config that carries the current switch IP.
 */
#include "kelvaronsettings.h"

#include "atomicwrite.h"
#include "inifile.h"
#include "klog.h"
#include "switchconfigjson.h"
#include "utils.h"

#include <climits>


namespace {

const char kDefaultSwitchIp[] = "192.168.1.120";
const char kDefaultPcPrefix[] = "192.168.1.";
const char kDefaultVethPrefix[] = "192.168.10.";
const char kDefaultEthPrefix[] = "192.168.20.";
const char kDefaultProductPrefix[] = "192.168.68.";
constexpr std::int32_t kDefaultLogMaxRow = 10000;

} // namespace

KelvaronSettings::KelvaronSettings()
    : iniPath(QStringLiteral("%1/kelvaron.ini").arg(QStringLiteral("config/kelvaron")))
{
    // Loading in the constructor means instance() never hands out settings that have not been
    // read.
    loadSettings();
}

KelvaronSettings *KelvaronSettings::instance()
{
    // Function-local statics are initialised once, even when several threads
    // ask at the same time.
    static KelvaronSettings settings;
    return &settings;
}

SwitchConfig KelvaronSettings::defaultSwitchConfig() const
{
    SwitchConfig config;
    // Only the switch IP comes from the settings; every other field keeps SwitchConfig's default.
    config.ip = ip;
    return config;
}

QString KelvaronSettings::prefixFor(KelvaronDUTType type) const
{
    switch (type) {
    case PC: return pcIpPrefix;
    case VETH: return vethIpPrefix;
    case ETH: return ethIpPrefix;
    case PRODUCT: return productIpPrefix;
    // ROUTE has no list of its own, so it falls back to the same text as the built-in PC prefix.
    default: return QStringLiteral("192.168.1.");
    }
}

void KelvaronSettings::loadSettings()
{
    Common::IniFile ini;
    QString why;
    // A failed read still falls through to readFrom, so every field is assigned, from its default
    // wherever the file gave nothing.
    if (!Common::IniFile::read(iniPath, ini, &why))
        klog::warning("Cannot read the settings, using the defaults: {}", klog::text(why));
    readFrom(ini);
}

void KelvaronSettings::readFrom(const Common::IniFile &ini)
{
    ip = ini.text(QStringLiteral("ip"), QString::fromLatin1(kDefaultSwitchIp));
    isConfigAutoStart = ini.boolean(QStringLiteral("isConfigAutoStart"), true);
    isConfigIRQBinding = ini.boolean(QStringLiteral("isConfigIRQBinding"), true);
    // The last two arguments give integer() the range 0 to INT_MAX.
    logMaxRow = ini.integer(QStringLiteral("logMaxRow"), kDefaultLogMaxRow, 0, INT_MAX);
    isReceiveUdpBroadcast = ini.boolean(QStringLiteral("isReceiveUdpBroadcast"), false);
    pcIpPrefix = ini.text(QStringLiteral("pcIpPrefix"), QString::fromLatin1(kDefaultPcPrefix));
    vethIpPrefix = ini.text(QStringLiteral("vethIpPrefix"), QString::fromLatin1(kDefaultVethPrefix));
    ethIpPrefix = ini.text(QStringLiteral("ethIpPrefix"), QString::fromLatin1(kDefaultEthPrefix));
    productIpPrefix = ini.text(QStringLiteral("productIpPrefix"), QString::fromLatin1(kDefaultProductPrefix));
}

bool KelvaronSettings::saveSettings()
{
    // writeTo runs inside the update's callback, so only the nine keys are set on the INI text it
    // is given.
    Common::Utils::ensureFilePath(klog::text(iniPath));
    QString reason;
    const bool written =
        Common::Utils::updateIniAtomically(iniPath, [this](Common::IniFile &ini) { writeTo(ini); }, &reason);
    if (!written)
        klog::error("Unable to write settings file {}: {}", klog::text(iniPath), klog::text(reason));
    return written;
}

void KelvaronSettings::writeTo(Common::IniFile &ini) const
{
    ini.setValue(QStringLiteral("ip"), ip);
    ini.setValue(QStringLiteral("isConfigAutoStart"), isConfigAutoStart);
    ini.setValue(QStringLiteral("isConfigIRQBinding"), isConfigIRQBinding);
    ini.setValue(QStringLiteral("logMaxRow"), logMaxRow);
    ini.setValue(QStringLiteral("isReceiveUdpBroadcast"), isReceiveUdpBroadcast);
    ini.setValue(QStringLiteral("pcIpPrefix"), pcIpPrefix);
    ini.setValue(QStringLiteral("vethIpPrefix"), vethIpPrefix);
    ini.setValue(QStringLiteral("ethIpPrefix"), ethIpPrefix);
    ini.setValue(QStringLiteral("productIpPrefix"), productIpPrefix);
}

QJsonObject KelvaronSettings::switchConfigToJson(const SwitchConfig &config) const
{
    return SwitchConfigJson::toJson(config);
}

SwitchConfig KelvaronSettings::switchConfigFromJson(const QJsonObject &object) const
{
    // defaultSwitchConfig() is passed as the base, so the settings' switch IP reaches the
    // conversion.
    return SwitchConfigJson::fromJson(object, defaultSwitchConfig());
}

bool KelvaronSettings::loadSwitchConfigFile(const QString &path, SwitchConfig &config) const
{
    return SwitchConfigJson::loadFile(path, config, defaultSwitchConfig());
}

bool KelvaronSettings::saveSwitchConfigFile(const QString &path, const SwitchConfig &config) const
{
    return SwitchConfigJson::saveFile(path, config);
}
