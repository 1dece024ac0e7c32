#include "filedialogs.h"

#include <QFileDialog>

namespace FileDialogs {

namespace {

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

} // namespace FileDialogs
