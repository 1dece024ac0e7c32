/*
 * Emits enterPressed and accepts the event for Return and Enter; other keys reach QLineEdit.
 */
#include "commandlineedit.h"

#include <QKeyEvent>

CommandLineEdit::CommandLineEdit(QWidget *parent) : QLineEdit(parent)
{
}

void CommandLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
