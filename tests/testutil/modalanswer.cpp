/*
 * Answers message boxes from a 10 ms timer: each poll looks at the active modal widget, and a
 * visible QMessageBox not yet marked is recorded (title, text, icon, default button) and then
 * answered from the queue. The timer runs from construction to destruction, and it fires inside
 * the box's own event loop. A property set on the box keeps later polls from recording or
 * answering it twice.
 */
#include "modalanswer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QWidget>

ModalAnswer::ModalAnswer(QList<QMessageBox::StandardButton> answers, QObject *parent)
    : QObject(parent), answers_(std::move(answers))
{
    timerId_ = startTimer(10);
}

ModalAnswer::~ModalAnswer()
{
    killTimer(timerId_);
}

QStringList ModalAnswer::titles() const
{
    QStringList out;
    for (const Box &b : shown_)
        out << b.title;
    return out;
}

QStringList ModalAnswer::texts() const
{
    QStringList out;
    for (const Box &b : shown_)
        out << b.text;
    return out;
}

void ModalAnswer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timerId_)
        poll();
}

void ModalAnswer::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("modalAnswerSeen").toBool())
        return;
    box->setProperty("modalAnswerSeen", true);
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    if (QPushButton *button = box->defaultButton())
        defaultButton = box->standardButton(button);
    shown_.append({box->windowTitle(), box->text(), box->icon(), defaultButton});

    QAbstractButton *button = nullptr;
    if (!answers_.isEmpty()) {
        const QMessageBox::StandardButton answer = answers_.takeFirst();
        // PressReturn equals NoButton, so a queued NoButton always means the Return key: the box
        // handles the key itself, and its default button decides the result.
        if (answer == PressReturn) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            return;
        }
        button = box->button(answer);
    }
    // Fallback order: the queued button if the box has it, then Yes, then OK, then the default
    // button; a box with none of these is closed with done(0).
    if (!button)
        button = box->button(QMessageBox::Yes);
    if (!button)
        button = box->button(QMessageBox::Ok);
    if (!button)
        button = box->defaultButton();
    if (button)
        button->click();
    else
        box->done(0);
}
