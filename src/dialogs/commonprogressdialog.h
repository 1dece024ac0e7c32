#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// Progress of a long switch workflow: title, percentage bar and a log of
// messages. The workflow runs on the GUI thread and blocks it between steps,
// so every slot that changes what is shown processes pending events before it
// returns; that is how the dialog repaints and its buttons respond meanwhile.
// Modeless; shown above its parent.
class CommonProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommonProgressDialog(const QString &title, QWidget *parent = nullptr);
    ~CommonProgressDialog() override;

signals:
    // Cancel only reports the wish; the owner decides what to stop.
    void sigProgressDialogCanceled();
    void sigProccessDialogClosed();

public slots:
    // Appends text (when not empty); value >= 0 moves the bar (capped at
    // 100), a negative value leaves it. Shows the dialog if it is hidden.
    void onShowProcess(const QString &text, int value = -1, bool isError = false);
    void showDialog();
    // delayMs <= 0 closes now; otherwise once, after the delay.
    void closeDialog(int delayMs = 0);
    void appendOutput(const QString &text, bool isError = false);
    void clearOutput();
    void setProgressValue(int value);

protected:
    // Escape would hide the dialog while the workflow goes on, as if it had
    // been cancelled; only the two buttons act.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyValue(int value);

    QPushButton *cancelButton;
    QPushButton *closeButton;
    QLabel *titleLabel;
    QProgressBar *progressBar;
    QTextEdit *outputEdit;
};
