/*
 * Builds the progress dialog: a bold title, a 0–100 bar, a read-only log whose lines are red for
 * errors and black otherwise, and Cancel and Close buttons. Workflow code feeds it through
 * onShowProcess, appendOutput and setProgressValue, and each of these ends by processing pending
 * events so the dialog repaints while the caller holds the GUI thread. Cancel only emits
 * sigProgressDialogCanceled, while Close emits sigProccessDialogClosed and then closes. Bar
 * updates all pass through applyValue, which holds the range and the cap.
 */
#include "commonprogressdialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

CommonProgressDialog::CommonProgressDialog(const QString &title, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(title);
    setMinimumSize(640, 480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    titleLabel = new QLabel(title, this);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    layout->addWidget(titleLabel);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    layout->addWidget(progressBar);

    outputEdit = new QTextEdit(this);
    outputEdit->setReadOnly(true);
    outputEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(outputEdit, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("取消"), this);
    closeButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), tr("关闭"), this);
    // A dialog's push buttons answer Return by default, and the one with
    // focus (Cancel, after any click on it) would stop a workflow that the
    // user only meant to confirm something else for. Only a click counts.
    for (QPushButton *button : {cancelButton, closeButton}) {
        // Clearing both flags is needed because Qt makes a dialog's push buttons auto-default on
        // their own.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addWidget(cancelButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &CommonProgressDialog::sigProgressDialogCanceled);
    connect(closeButton, &QPushButton::clicked, this, [this]() {
        // The signal goes out before close(), so receivers run while the dialog is still shown.
        emit sigProccessDialogClosed();
        close();
    });
}

CommonProgressDialog::~CommonProgressDialog()
{
    // A workflow may still hold connections to a dialog that is going away.
    disconnect(this, &CommonProgressDialog::sigProgressDialogCanceled, nullptr, nullptr);
    disconnect(this, &CommonProgressDialog::sigProccessDialogClosed, nullptr, nullptr);
}

void CommonProgressDialog::onShowProcess(const QString &text, int value, bool isError)
{
    appendOutput(text, isError);
    if (value >= 0)
        applyValue(value);
    // The first pass paints the appended text and the bar; the second paints a window that show()
    // has just mapped.
    QApplication::processEvents();
    if (!isVisible())
        show();
    QApplication::processEvents();
}

void CommonProgressDialog::showDialog()
{
    progressBar->setValue(0);
    outputEdit->clear();
    show();
    raise();
    activateWindow();
    QApplication::processEvents();
}

void CommonProgressDialog::closeDialog(int delayMs)
{
    if (delayMs <= 0) {
        close();
        return;
    }
    // With this as the context object, a timer still pending when the dialog is destroyed never
    // fires.
    QTimer::singleShot(delayMs, this, &QDialog::close);
}

void CommonProgressDialog::appendOutput(const QString &text, bool isError)
{
    if (text.isEmpty())
        return;
    // setTextColor sets the current character format, so the line added next takes the colour
    // chosen on this call.
    outputEdit->setTextColor(isError ? Qt::red : Qt::black);
    outputEdit->append(text);
    QScrollBar *bar = outputEdit->verticalScrollBar();
    // Scrolling to the maximum after each append keeps the newest line in view.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
}

void CommonProgressDialog::clearOutput()
{
    outputEdit->clear();
}

void CommonProgressDialog::setProgressValue(int value)
{
    if (value >= 0)
        applyValue(value);
    QApplication::processEvents();
}

void CommonProgressDialog::applyValue(int value)
{
    // The range is set again before every value so the bar always reads as a percentage;
    // applyValue(150) shows 100, and callers filter out negative values.
    progressBar->setRange(0, 100);
    progressBar->setValue(qMin(value, 100));
}

void CommonProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepting Escape here keeps QDialog from handling it, which would reject and hide the
        // dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
