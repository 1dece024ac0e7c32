#pragma once

#include "switchconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KelvaronSettings;

// Reads and writes workspace files: every test-bench tab of the main window
// in one JSON file. GUI thread only.
class WorkspaceStore
{
public:
    // settings supplies the switch-configuration conversion and the default
    // test bench (the process-wide store when null); it must outlive the store.
    explicit WorkspaceStore(KelvaronSettings *settings = nullptr);

    // Writes the benches in tab order. The previous file stays whole when
    // the write fails. Logs its own reason; false on failure.
    bool save(const QString &path, const QList<SwitchConfig> &configs) const;

    // On success configs holds the benches of the file, or one default bench
    // when the file has none usable. On failure configs is left as it was.
    bool load(const QString &path, QList<SwitchConfig> &configs) const;

    // Reads the text of a workspace file as load does once it has read the
    // file; path only names the file in messages.
    bool loadText(const QByteArray &data, const QString &path, QList<SwitchConfig> &configs) const;

private:
    KelvaronSettings *settings_;
};
