/*
 * button finds a push button by its object name. InputAnswer polls every 10 ms for an active modal
 * QInputDialog, records its label, types the given text and then accepts or rejects the dialog.
 * The timer stops on the first dialog it handles, so one InputAnswer answers exactly one dialog.
 */
#include "admintestsupport.h"

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>

namespace AdminTest {

QPushButton *button(QWidget *root, const char *objectName)
{
    return root->findChild<QPushButton *>(QLatin1String(objectName));
}

struct InputAnswer::State {
    QTimer timer;
    bool seen = false;
    QString label;
};

InputAnswer::InputAnswer(const QString &typed, bool cancel) : state(std::make_unique<State>())
{
    state->timer.setInterval(10);
    QObject::connect(&state->timer, &QTimer::timeout, [this, typed, cancel]() {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        state->seen = true;
        state->label = dialog->labelText();
        state->timer.stop();
        dialog->setTextValue(typed);
        if (cancel)
            dialog->reject();
        else
            dialog->accept();
    });
    state->timer.start();
}

InputAnswer::~InputAnswer() = default;

bool InputAnswer::seen() const
{
    return state->seen;
}

QString InputAnswer::label() const
{
    return state->label;
}

} // namespace AdminTest
