#include "kelvaronsettings.h"

#include "atomicwrite.h"
#include "klog.h"
#include "switchconfigjson.h"
#include "utils.h"

#include <QSettings>
#include <QVariant>

namespace {

const char kDefaultSwitchIp[] = "192.168.1.120";
const char kDefaultPcPrefix[] = "192.168.1.";
const char kDefaultVethPrefix[] = "192.168.10.";
const char kDefaultEthPrefix[] = "192.168.20.";
const char kDefaultProductPrefix[] = "192.168.68.";
constexpr std::int32_t kDefaultLogMaxRow = 10000;

// A hand-edited value that is not a number keeps the default rather than
// becoming 0.
std::int32_t readInt(const QSettings &ini, const QString &key, std::int32_t fallback)
{
    bool ok = false;
    const int value = ini.value(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

KelvaronSettings::KelvaronSettings()
    : iniPath(QStringLiteral("%1/kelvaron.ini").arg(QStringLiteral("config/kelvaron")))
{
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
    default: return QStringLiteral("192.168.1.");
    }
}

void KelvaronSettings::loadSettings()
{
    const QSettings ini(iniPath, QSettings::IniFormat);
    ip = ini.value(QStringLiteral("ip"), QString::fromLatin1(kDefaultSwitchIp)).toString();
    isConfigAutoStart = ini.value(QStringLiteral("isConfigAutoStart"), true).toBool();
    isConfigIRQBinding = ini.value(QStringLiteral("isConfigIRQBinding"), true).toBool();
    logMaxRow = readInt(ini, QStringLiteral("logMaxRow"), kDefaultLogMaxRow);
    isReceiveUdpBroadcast = ini.value(QStringLiteral("isReceiveUdpBroadcast"), false).toBool();
    pcIpPrefix = ini.value(QStringLiteral("pcIpPrefix"), QString::fromLatin1(kDefaultPcPrefix)).toString();
    vethIpPrefix =
        ini.value(QStringLiteral("vethIpPrefix"), QString::fromLatin1(kDefaultVethPrefix)).toString();
    ethIpPrefix = ini.value(QStringLiteral("ethIpPrefix"), QString::fromLatin1(kDefaultEthPrefix)).toString();
    productIpPrefix =
        ini.value(QStringLiteral("productIpPrefix"), QString::fromLatin1(kDefaultProductPrefix))
            .toString();
}

bool KelvaronSettings::saveSettings()
{
    Common::Utils::ensureFilePath(klog::text(iniPath));
    QString reason;
    const bool written = Common::Utils::updateIniAtomically(
        iniPath,
        [this](QSettings &ini) {
            ini.setValue(QStringLiteral("ip"), ip);
            ini.setValue(QStringLiteral("isConfigAutoStart"), isConfigAutoStart);
            ini.setValue(QStringLiteral("isConfigIRQBinding"), isConfigIRQBinding);
            ini.setValue(QStringLiteral("logMaxRow"), logMaxRow);
            ini.setValue(QStringLiteral("isReceiveUdpBroadcast"), isReceiveUdpBroadcast);
            ini.setValue(QStringLiteral("pcIpPrefix"), pcIpPrefix);
            ini.setValue(QStringLiteral("vethIpPrefix"), vethIpPrefix);
            ini.setValue(QStringLiteral("ethIpPrefix"), ethIpPrefix);
            ini.setValue(QStringLiteral("productIpPrefix"), productIpPrefix);
        },
        &reason);
    if (!written)
        klog::error("Unable to write settings file {}: {}", klog::text(iniPath), klog::text(reason));
    return written;
}

QJsonObject KelvaronSettings::switchConfigToJson(const SwitchConfig &config) const
{
    return SwitchConfigJson::toJson(config);
}

SwitchConfig KelvaronSettings::switchConfigFromJson(const QJsonObject &object) const
{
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
