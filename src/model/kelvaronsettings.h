#pragma once

#include "kelvarondutype.h"
#include "switchconfig.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace Common {
class IniFile;
}

// The process-wide settings store: defaults, fixed SSH credentials and the
// switch-configuration JSON conversion. Created on first use; GUI thread only
// apart from instance() itself.
class KelvaronSettings
{
public:
    static KelvaronSettings *instance();

    SwitchConfig defaultSwitchConfig() const;
    QString prefixFor(KelvaronDUTType type) const;

    // Reads the INI file; keys that are missing take their defaults.
    void loadSettings();
    // Writes all nine keys atomically; keys of the file that it does not own survive.
    // False (with a log line) when the file could not be written.
    bool saveSettings();
    // The nine keys from and into an INI text, as loadSettings and
    // saveSettings use them.
    void readFrom(const Common::IniFile &ini);
    void writeTo(Common::IniFile &ini) const;

    QJsonObject switchConfigToJson(const SwitchConfig &config) const;
    SwitchConfig switchConfigFromJson(const QJsonObject &object) const;
    // Replaces config only on success; logs its own reason on failure.
    bool loadSwitchConfigFile(const QString &path, SwitchConfig &config) const;
    // Writes atomically: on failure the previous file stays whole.
    bool saveSwitchConfigFile(const QString &path, const SwitchConfig &config) const;

    QString iniPath;
    QString ip;
    QString sshUser = QStringLiteral("root");
    QString sshPassword = QStringLiteral("quillet");
    std::uint32_t sshPort = 22;
    bool isConfigAutoStart = true;
    bool isConfigIRQBinding = true;
    std::int32_t logMaxRow = 10000;
    bool isReceiveUdpBroadcast = false;
    QString pcIpPrefix;
    QString vethIpPrefix;
    QString ethIpPrefix;
    QString productIpPrefix;

private:
    KelvaronSettings();
};
