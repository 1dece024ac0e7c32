#pragma once

#include <QString>

#include <functional>

class QWidget;

// The one way the tool asks the user for a file name. The real path shows
// QFileDialog; tests install an answerer that stands in for the native
// dialog and sees exactly what the user would have been asked.
namespace FileDialogs {

struct Request {
    enum Kind { Open, Save, Directory };
    Kind kind;
    QString caption;
    QString path;   // start folder or suggested file
    QString filter;
};

// Returns the chosen path, or an empty string for "cancelled".
using Answerer = std::function<QString(const Request &)>;

// Replaces the native dialog for the whole process; an empty answerer
// restores it. GUI thread only.
void setAnswerer(Answerer answerer);

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &path,
                        const QString &filter);
// A folder (directories only, symbolic links not resolved); empty for "cancelled".
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);

} // namespace FileDialogs
