#pragma once

#include "dutconfig.h"
#include "iplist.h"
#include "switchconfig.h"

#include <QMap>
#include <QString>

// Turns one test bench into the board's network setup script. Pure text
// work: no files, no processes. One object serves one configure run; it is
// not meant to be shared between threads (hand a copy of vethMacTable on).
class NetworkScriptGenerator
{
public:
    // Salt of the veth MAC derivation; changing it changes every board's MACs.
    static const char *const VETH_SALT;

    // Builds the whole script (LF line ends). Empties and refills vethMacTable.
    // Cannot fail; the caller checks the values beforehand with
    // unsafeScriptValues, because names and addresses go in as they stand.
    QString generateNetworkScript(const SwitchConfig &config, bool irqBinding);

    // vethInterface -> MAC of the DUT end, from the last generation.
    const QMap<QString, QString> &vethMacTable() const { return m_vethMacTable; }

    // The fixed MAC of one end of a DUT's veth pair: 22:48:… for the DUT end,
    // ee:62:… for the host end, the same last four octets for both.
    static QString deriveVethMac(const QString &vethInterface, bool hostSide);
    // Six hex pairs separated by ':' or '-', over the whole text.
    static bool isValidMac(const QString &mac);

    // Section 1; fills vethMacTable.
    QString buildNamespaceSection(const SwitchConfig &config);
    static QString buildArpCleanupSection(const SwitchConfig &config);
    static QString buildAdvancedLinkSection(const SwitchConfig &config);
    static QString buildIpSection(const SwitchConfig &config);
    static QString buildDutIpBlock(const DutConfig &dut, int n);
    static QString buildInterfaceAddressBlock(const QString &ns, const QString &base, const IpList &list);
    static QString buildRouteSection(const SwitchConfig &config);
    static QString buildDutRouteBlock(const DutConfig &dut, int n);
    static QString buildIrqBindingSection();

private:
    QMap<QString, QString> m_vethMacTable;
};
