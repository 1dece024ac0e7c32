#include "atomicwrite.h"

#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace Common {
namespace Utils {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorText)
{
    return AtomicFile::write(path, data, errorText) == AtomicFile::Result::Written;
}

bool updateIniAtomically(const QString &path, const std::function<void(QSettings &)> &update,
                         QString *errorText)
{
    // QSettings writes its file in place; let it work on a private copy and
    // then swap the finished text in.
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid()) {
        if (errorText)
            *errorText = scratchDir.errorString();
        return false;
    }
    const QString scratch = scratchDir.filePath(QStringLiteral("settings.ini"));
    if (QFileInfo::exists(path) && !QFile::copy(path, scratch)) {
        if (errorText)
            *errorText = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    {
        QSettings ini(scratch, QSettings::IniFormat);
        update(ini);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            if (errorText)
                *errorText = QStringLiteral("cannot write settings");
            return false;
        }
    }
    QFile done(scratch);
    if (!done.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = done.errorString();
        return false;
    }
    return writeFileAtomically(path, done.readAll(), errorText);
}

} // namespace Utils
} // namespace Common
