#include "modalanswer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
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
    shown_.append({box->windowTitle(), box->text(), box->icon()});

    QAbstractButton *button = nullptr;
    if (!answers_.isEmpty())
        button = box->button(answers_.takeFirst());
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
