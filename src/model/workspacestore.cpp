/*
 * Saves and loads every test-bench tab in one workspace JSON file. save builds the root with
 * workspaceRoot, serialises it indented and hands it to AtomicFile. load reads the file and passes
 * the bytes to loadText, which parses them and lets benchesFromRoot collect the usable benches.
 * Conversion of each bench goes through the KelvaronSettings pointer chosen at construction.
 * configs is assigned only at the end of loadText, so any failure before that point leaves the
 * caller's list untouched.
 */
#include "workspacestore.h"

#include "atomicfile.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "utils.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <exception>

namespace {

// The benches are numbered by position: tabIndex is zero-based, and tabName is a fixed prefix
// followed by i + 1, so the first bench ends in 1.
QJsonObject workspaceRoot(const KelvaronSettings &settings, const QList<SwitchConfig> &configs)
{
    QJsonArray benches;
    for (int i = 0; i < configs.size(); ++i) {
        QJsonObject bench;
        bench.insert(QLatin1String("tabIndex"), i);
        bench.insert(QLatin1String("tabName"), QStringLiteral("测试台") + QString::number(i + 1));
        bench.insert(QLatin1String("switchConfig"), settings.switchConfigToJson(configs.at(i)));
        benches.append(bench);
    }
    QJsonObject root;
    root.insert(QLatin1String("fileVersion"), QStringLiteral("1.0"));
    root.insert(QLatin1String("formatName"), QStringLiteral("Kelvaron Config File"));
    // saveTime is local time with no zone offset.
    root.insert(QLatin1String("saveTime"),
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    // The count always equals the length of testBenches; benchesFromRoot does not read it.
    root.insert(QLatin1String("testBenchCount"), configs.size());
    root.insert(QLatin1String("testBenches"), benches);
    return root;
}

// The benches of a parsed workspace root, in file order; entries that cannot
// be used are skipped with a warning.
QList<SwitchConfig> benchesFromRoot(const KelvaronSettings &settings, const QJsonObject &root)
{
    QList<SwitchConfig> configs;
    const QJsonValue benches = root.value(QLatin1String("testBenches"));
    if (!benches.isArray()) {
        klog::error("Invalid JSON structure: missing testBenches array");
        return configs;
    }
    const QJsonArray entries = benches.toArray();
    for (const QJsonValue &entry : entries) {
        // Skipping a bad entry shifts the later benches up, so a bench's position in the result
        // can differ from its position in the file.
        if (!entry.isObject()) {
            klog::warning("Skip invalid test bench entry: not an object");
            continue;
        }
        // A "switchConfig" that is not an object is as unusable as a missing one.
        const QJsonValue switchConfig = entry.toObject().value(QLatin1String("switchConfig"));
        if (!switchConfig.isObject()) {
            klog::warning("Skip test bench entry: missing switchConfig");
            continue;
        }
        configs.append(settings.switchConfigFromJson(switchConfig.toObject()));
    }
    klog::info("Loaded {} test benches from JSON", configs.size());
    return configs;
}

} // namespace

WorkspaceStore::WorkspaceStore(KelvaronSettings *settings)
    : settings_(settings ? settings : KelvaronSettings::instance())
{
}

bool WorkspaceStore::save(const QString &path, const QList<SwitchConfig> &configs) const
{
    if (path.isEmpty()) {
        klog::error("Save workspace config failed: file path is empty");
        return false;
    }
    // An empty list is refused, so a saved workspace always has at least one bench to read back.
    if (configs.isEmpty()) {
        klog::error("Save workspace config failed: no test bench data");
        return false;
    }
    try {
        const QByteArray text =
            QJsonDocument(workspaceRoot(*settings_, configs)).toJson(QJsonDocument::Indented);
        // The switch covers every AtomicFile result; a failed write leaves the earlier file in
        // place.
        switch (AtomicFile::write(path, text)) {
        case AtomicFile::Result::Written:
            break;
        case AtomicFile::Result::CannotCreate:
            klog::error("Cannot create file {}", klog::text(path));
            return false;
        case AtomicFile::Result::WriteFailed:
            klog::error("Failed to write file: {}", klog::text(path));
            return false;
        }
        klog::info("Workspace config saved to: {}", klog::text(path));
        return true;
    } catch (const std::exception &e) {
        klog::error("Save workspace config exception: {}", e.what());
        return false;
    }
}

bool WorkspaceStore::load(const QString &path, QList<SwitchConfig> &configs) const
{
    if (path.isEmpty()) {
        klog::error("Load workspace config failed: file path is empty");
        return false;
    }
    try {
        QFile file(path);
        if (!Common::Utils::openRegularFileForReading(file)) {
            klog::error("Cannot open file {}", klog::text(path));
            return false;
        }
        const QByteArray data = file.readAll();
        file.close();
        // On failure, loadText has already logged its own reason.
        if (!loadText(data, path, configs))
            return false;
        klog::info("Workspace config loaded from: {}", klog::text(path));
        return true;
    } catch (const std::exception &e) {
        klog::error("Load workspace config exception: {}", e.what());
        return false;
    }
}

bool WorkspaceStore::loadText(const QByteArray &data, const QString &path, QList<SwitchConfig> &configs) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        klog::error("JSON parse error in file {}: {}", klog::text(path), klog::text(parseError.errorString()));
        return false;
    }
    // A root that is not an object reads as an empty one: no benches.
    QList<SwitchConfig> loaded = benchesFromRoot(*settings_, document.object());
    // Only a JSON syntax error fails the load. A file with no usable bench still succeeds, with
    // one default bench.
    if (loaded.isEmpty()) {
        klog::warning("No valid test benches loaded, creating default one");
        loaded.append(settings_->defaultSwitchConfig());
    }
    configs = loaded;
    return true;
}
