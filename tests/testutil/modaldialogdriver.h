#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QDialog;

// Drives the modal dialogs (not the message boxes: ModalAnswer answers
// those) that the code under test opens with exec(): each new one is handed
// to the next action of the queue; with the queue empty it is rejected. The
// action runs from the event loop, not inside a timer, so it may click
// buttons that open further dialogs or boxes.
//
//   ModalDialogDriver driver({[](QDialog *d) { clickButton(d, "确认"); }});
//   tab.clickHostButton();
//   QCOMPARE(driver.titles(), QStringList{"配置主机 IP"});
class ModalDialogDriver : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QDialog *)>;

    explicit ModalDialogDriver(QList<Action> actions = {}, QObject *parent = nullptr);
    ~ModalDialogDriver() override;

    void enqueue(Action action) { actions_.append(std::move(action)); }
    // Window titles of the dialogs seen so far, in order.
    const QStringList &titles() const { return titles_; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QList<Action> actions_;
    QStringList titles_;
    int timerId_ = 0;
};
