/*
 * Every 10 ms, looks for a new visible modal QDialog that is not a message box, records its title,
 * marks it as seen and schedules the next queued action, or reject() when the queue is empty,
 * through a zero-delay timer. The QPointer skips the action if the dialog is destroyed before it
 * runs.
 */
#include "modaldialogdriver.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

ModalDialogDriver::ModalDialogDriver(QList<Action> actions, QObject *parent)
    : QObject(parent), actions_(std::move(actions))
{
    timerId_ = startTimer(10);
}

ModalDialogDriver::~ModalDialogDriver()
{
    killTimer(timerId_);
}

void ModalDialogDriver::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId_)
        return;
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QMessageBox *>(dialog) || !dialog->isVisible()
        || dialog->property("modalDialogDriverSeen").toBool())
        return;
    dialog->setProperty("modalDialogDriverSeen", true);
    titles_ << dialog->windowTitle();
    Action action = actions_.isEmpty() ? Action([](QDialog *d) { d->reject(); }) : actions_.takeFirst();
    QPointer<QDialog> guarded(dialog);
    QTimer::singleShot(0, this, [guarded, action]() {
        if (guarded)
            action(guarded);
    });
}
