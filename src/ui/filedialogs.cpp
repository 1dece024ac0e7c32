/*
 * Each call passes its caption, path and filter to the installed answerer when there is one, and
 * otherwise opens the matching QFileDialog. The parent widget is never given to the answerer.
 */
#include "filedialogs.h"

#include <QFileDialog>

namespace FileDialogs {

namespace {

// A function-local static, built on first use and shared by all three dialog functions and
// setAnswerer.
Answerer &answerer()
{
    static Answerer current;
    return current;
}

} // namespace

void setAnswerer(Answerer replacement)
{
    answerer() = std::move(replacement);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    if (answerer())
        return answerer()({Request::Open, caption, dir, filter});
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &path,
                        const QString &filter)
{
    if (answerer())
        return answerer()({Request::Save, caption, path, filter});
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (answerer())
        return answerer()({Request::Directory, caption, dir, QString()});
    return QFileDialog::getExistingDirectory(parent, caption, dir,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace FileDialogs
