/*
 * Thin wrappers over the static QMessageBox functions. question offers only Yes and No, and any
 * result other than Yes, including closing the box, comes back as false.
 */
#include "messageboxes.h"

#include <QMessageBox>

namespace MessageBoxes {

void critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text);
}

void warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

bool question(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 defaultButton)
        == QMessageBox::Yes;
}

} // namespace MessageBoxes
