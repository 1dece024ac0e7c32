#pragma once

#include "switchconfig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The JSON form of one test bench: the exported/imported file, the copy
// uploaded to the board and the "switchConfig" member of workspace files.
// KelvaronSettings forwards to these; they take the default record explicitly
// so that they do not depend on the settings store.
namespace SwitchConfigJson {

QJsonObject toJson(const SwitchConfig &config);

// The exact bytes the tool writes for a configuration (indented, UTF-8,
// members in ascending key order).
QByteArray toText(const SwitchConfig &config);

// Reads an object on top of defaults (the default switch IP and six named,
// empty slots). Never fails: members of the wrong type keep their defaults;
// incomplete and duplicate routes are dropped with a warning.
SwitchConfig fromJson(const QJsonObject &object, const SwitchConfig &defaults);

// Reads a switch-configuration file, or the first test bench of a workspace
// file. config is replaced only on success; every failure logs its reason.
bool loadFile(const QString &path, SwitchConfig &config, const SwitchConfig &defaults);

// Reads the text of a switch-configuration or workspace file, as loadFile
// does after reading the file.
bool fromText(const QByteArray &data, SwitchConfig &config, const SwitchConfig &defaults);

// Writes toText(config) so that a failed write leaves the previous file whole.
bool saveFile(const QString &path, const SwitchConfig &config);

} // namespace SwitchConfigJson
