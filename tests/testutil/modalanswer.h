#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

// Answers the modal message boxes that the code under test shows, through
// the real QMessageBox: each box that appears is recorded and answered with
// the next button of the queue (Yes/OK by default when the queue is empty).
// ModalAnswer::PressReturn in the queue presses the Return key instead, as a
// user who hits Enter would.
//
//   ModalAnswer answer({QMessageBox::Yes});
//   tab.clickConfigure();
//   QCOMPARE(answer.shown().first().title, QString("确认"));
class ModalAnswer : public QObject
{
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The button Return would press, as the box had it when it appeared.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    static constexpr QMessageBox::StandardButton PressReturn = QMessageBox::NoButton;

    explicit ModalAnswer(QList<QMessageBox::StandardButton> answers = {}, QObject *parent = nullptr);
    ~ModalAnswer() override;

    void enqueue(QMessageBox::StandardButton answer) { answers_.append(answer); }
    const QList<Box> &shown() const { return shown_; }
    QStringList titles() const;
    QStringList texts() const;

private:
    void poll();

    QList<QMessageBox::StandardButton> answers_;
    QList<Box> shown_;
    int timerId_ = 0;

protected:
    void timerEvent(QTimerEvent *event) override;
};
