/*
 * Converts one test bench between SwitchConfig and JSON. Writing starts in toJson, which emits the
 * switch IP, the pc list and all six slots through dutToJson and ipListToJson; toText indents
 * that, and saveFile hands the bytes to AtomicFile. Reading starts in loadFile, which passes the
 * bytes to fromText. fromText uses either the root itself or the first bench's switchConfig, then
 * calls fromJson, which lays members over a copy of defaults through dutFromJson, readIpList and
 * readRoutes. Every numeric attribute passes through readField, so a malformed number falls back
 * to its default instead of failing the load.
 */
#include "switchconfigjson.h"

#include "atomicfile.h"
#include "klog.h"
#include "utils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <limits>

namespace SwitchConfigJson {
namespace {

// A number from a file stored in a field of type T: whole numbers keep their
// low bits (70000 -> 4464 for 16 bits, -1 -> 65535), anything else - a
// fraction, a string, a missing member - gives the fallback.
template <typename T>
T readField(const QJsonObject &object, QLatin1String key, T fallback)
{
    // A missing key gives an undefined value, which fails isDouble and so takes the fallback.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    // The parser keeps integers that fit 64 bits exact; the double would
    // already have lost the low bits of values past 2^53.
    const QVariant exact = value.toVariant();
    if (exact.userType() == QMetaType::LongLong)
        return static_cast<T>(static_cast<std::uint64_t>(exact.toLongLong()));
    const double number = value.toDouble();
    // NaN, infinities and fractions such as 3.5 take the fallback instead of being rounded.
    if (!std::isfinite(number) || std::floor(number) != number)
        return fallback;
    // This is max + 1, so for a 16-bit unsigned T the modulus is 65536.
    constexpr double modulus = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    double low = std::fmod(number, modulus);
    // fmod keeps the sign of number, so a negative remainder is shifted up into [0, modulus).
    if (low < 0)
        low += modulus;
    return static_cast<T>(low);
}

IpEntry ipEntryFromJson(const QJsonValue &value)
{
    // A member that is not an object still names an address; it gets the
    // default attributes.
    const QJsonObject object = value.toObject();
    // The fallback for each attribute is the IpEntry default, so an entry that omits "ipPort"
    // keeps the default port.
    const IpEntry defaults;
    IpEntry entry;
    entry.vlanID = readField(object, QLatin1String("vlanID"), defaults.vlanID);
    entry.ipPort = readField(object, QLatin1String("ipPort"), defaults.ipPort);
    entry.subnetSize = readField(object, QLatin1String("subnetSize"), defaults.subnetSize);
    return entry;
}

// The list's key is the address and the value holds only its attributes. New members are added to
// whatever list already holds; fromJson clears pc before calling this. A value that is not an
// object leaves list unchanged.
void readIpList(const QJsonObject &object, QLatin1String key, IpList &list)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return;
    const QJsonObject members = value.toObject();
    for (auto it = members.begin(); it != members.end(); ++it)
        list.insert(it.key(), ipEntryFromJson(it.value()));
}

// Routes are kept in file order. The duplicate test scans the routes already kept, so it costs
// quadratic time in the number of routes.
void readRoutes(const QJsonObject &object, QVector<RouteEntry> &routes)
{
    const QJsonValue value = object.value(QLatin1String("route"));
    if (!value.isArray())
        return;
    const QJsonArray elements = value.toArray();
    for (const QJsonValue &element : elements) {
        // A non-object element, like a non-string member, reads as empty
        // strings and is dropped as an incomplete route.
        const QJsonObject r = element.toObject();
        RouteEntry route;
        route.pcIP = r.value(QLatin1String("pcIP")).toString();
        route.vethIP = r.value(QLatin1String("vethIP")).toString();
        route.ethIP = r.value(QLatin1String("ethIP")).toString();
        route.productIP = r.value(QLatin1String("productIP")).toString();
        if (!route.isComplete()) {
            klog::warning("Route IP addresses cannot be empty");
            continue;
        }
        // Equality compares all four fields, so two routes that differ in any one address are both
        // kept.
        if (routes.contains(route)) {
            klog::warning("Route combination cannot be duplicated");
            continue;
        }
        routes.append(route);
    }
}

// Starts from a default DutConfig, not from the slot in defaults. The slot's names are set
// afterwards by fromJson.
DutConfig dutFromJson(const QJsonObject &object)
{
    DutConfig dut;
    // A missing or non-boolean value gives false.
    dut.isEnableRoute = object.value(QLatin1String("isEnableRoute")).toBool(false);

    // A non-string ethMAC keeps the DutConfig default.
    const QJsonValue mac = object.value(QLatin1String("ethMAC"));
    if (mac.isString())
        dut.ethMAC = mac.toString();

    const QJsonValue arp = object.value(QLatin1String("staticArp"));
    if (arp.isObject()) {
        const QJsonObject entries = arp.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // An entry whose MAC is not a string is skipped: an IP with an
            // empty or made-up MAC would only produce a broken ARP line.
            if (it.value().isString())
                dut.staticArp.insert(it.key(), it.value().toString());
        }
    }

    readIpList(object, QLatin1String("veth"), dut.veth);
    readIpList(object, QLatin1String("eth"), dut.eth);
    readIpList(object, QLatin1String("product"), dut.product);
    readRoutes(object, dut.route);
    return dut;
}

// The numeric attributes are stored as int so that QJsonObject writes them as JSON numbers;
// readField reads them back the same way.
QJsonObject ipListToJson(const IpList &list)
{
    QJsonObject object;
    for (auto it = list.begin(); it != list.end(); ++it) {
        QJsonObject entry;
        entry.insert(QLatin1String("vlanID"), static_cast<int>(it.value().vlanID));
        entry.insert(QLatin1String("ipPort"), static_cast<int>(it.value().ipPort));
        entry.insert(QLatin1String("subnetSize"), static_cast<int>(it.value().subnetSize));
        object.insert(it.key(), entry);
    }
    return object;
}

// ethMAC and staticArp are written only when non-empty. The three lists and the route array are
// always written, even when empty. Slot names are not written, because fromJson derives them from
// the slot's position.
QJsonObject dutToJson(const DutConfig &dut)
{
    QJsonObject object;
    object.insert(QLatin1String("isEnableRoute"), dut.isEnableRoute);
    if (!dut.ethMAC.isEmpty())
        object.insert(QLatin1String("ethMAC"), dut.ethMAC);
    if (!dut.staticArp.isEmpty()) {
        QJsonObject arp;
        for (auto it = dut.staticArp.begin(); it != dut.staticArp.end(); ++it)
            arp.insert(it.key(), it.value());
        object.insert(QLatin1String("staticArp"), arp);
    }
    object.insert(QLatin1String("veth"), ipListToJson(dut.veth));
    object.insert(QLatin1String("eth"), ipListToJson(dut.eth));
    object.insert(QLatin1String("product"), ipListToJson(dut.product));

    QJsonArray routes;
    for (const RouteEntry &route : dut.route) {
        QJsonObject r;
        r.insert(QLatin1String("pcIP"), route.pcIP);
        r.insert(QLatin1String("vethIP"), route.vethIP);
        r.insert(QLatin1String("ethIP"), route.ethIP);
        r.insert(QLatin1String("productIP"), route.productIP);
        routes.append(r);
    }
    object.insert(QLatin1String("route"), routes);
    return object;
}

} // namespace

// Writes all DUT_COUNT slots, so fromJson can restore each slot by its index.
QJsonObject toJson(const SwitchConfig &config)
{
    QJsonObject object;
    object.insert(QLatin1String("ip"), config.ip);
    object.insert(QLatin1String("pc"), ipListToJson(config.pc));
    QJsonArray duts;
    for (const DutConfig &dut : config.duts)
        duts.append(dutToJson(dut));
    object.insert(QLatin1String("duts"), duts);
    return object;
}

// The same config always gives the same bytes, because the key order does not depend on insertion
// order.
QByteArray toText(const SwitchConfig &config)
{
    // QJsonObject keeps its members sorted by key, so the indented text comes
    // out in ascending key order.
    return QJsonDocument(toJson(config)).toJson(QJsonDocument::Indented);
}

SwitchConfig fromJson(const QJsonObject &object, const SwitchConfig &defaults)
{
    SwitchConfig config = defaults;

    const QJsonValue ip = object.value(QLatin1String("ip"));
    if (!ip.isUndefined())
        config.ip = ip.toString().trimmed();

    const QJsonValue pc = object.value(QLatin1String("pc"));
    // A pc member that is absent or not an object keeps the pc list from defaults.
    if (pc.isObject()) {
        config.pc.clear();
        readIpList(object, QLatin1String("pc"), config.pc);
    }

    // A missing or non-array "duts" gives an empty array, so every slot keeps its default.
    const QJsonArray duts = object.value(QLatin1String("duts")).toArray();
    // Extra entries after the sixth are ignored. With fewer entries, the remaining slots keep
    // their defaults; for example, 2 entries overwrite slots 0 and 1 only.
    const int count = std::min(DUT_COUNT, static_cast<int>(duts.size()));
    for (int i = 0; i < count; ++i) {
        DutConfig &dut = config.duts[static_cast<std::size_t>(i)];
        // A non-object entry reads as an empty object, which resets the slot to an empty
        // DutConfig.
        dut = dutFromJson(duts.at(i).toObject());
        dut.setNamesForIndex(i);
        // Routing stays disabled when no route survived readRoutes, even if the file set
        // isEnableRoute to true.
        if (dut.route.isEmpty())
            dut.isEnableRoute = false;
    }
    return config;
}

bool loadFile(const QString &path, SwitchConfig &config, const SwitchConfig &defaults)
{
    if (path.isEmpty()) {
        klog::warning("No configuration file selected, loading failed");
        return false;
    }
    // config is assigned only inside fromText on success, so every early return here leaves it as
    // it was.
    QFile file(path);
    if (!Common::Utils::openRegularFileForReading(file)) {
        klog::error("Unable to open file: {}", klog::text(path));
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    return fromText(data, config, defaults);
}

bool fromText(const QByteArray &data, SwitchConfig &config, const SwitchConfig &defaults)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        klog::error("JSON parse error: {}", klog::text(parseError.errorString()));
        return false;
    }
    if (!document.isObject()) {
        klog::error("Invalid JSON format: root is not an object");
        return false;
    }
    const QJsonObject root = document.object();

    // Without a testBenches array, the root is taken as a plain switch-configuration file.
    const QJsonValue benches = root.value(QLatin1String("testBenches"));
    if (!benches.isArray()) {
        config = fromJson(root, defaults);
        return true;
    }
    const QJsonArray list = benches.toArray();
    if (list.isEmpty()) {
        klog::error("No test bench data found in file");
        return false;
    }
    // A "switchConfig" that is not an object counts as missing: reading it as
    // an empty object would silently replace the bench with defaults.
    const QJsonValue first = list.first().toObject().value(QLatin1String("switchConfig"));
    if (!first.isObject()) {
        klog::error("No switch config found in test bench data");
        return false;
    }
    config = fromJson(first.toObject(), defaults);
    return true;
}

// Any AtomicFile result other than Written counts as failure.
bool saveFile(const QString &path, const SwitchConfig &config)
{
    if (path.isEmpty()) {
        klog::warning("No configuration file selected, saving failed");
        return false;
    }
    if (AtomicFile::write(path, toText(config)) != AtomicFile::Result::Written) {
        klog::error("Unable to write to file: {}", klog::text(path));
        return false;
    }
    return true;
}

} // namespace SwitchConfigJson
