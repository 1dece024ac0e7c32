/*
 * Drives the progress dialog through its public slots and through the child widgets it builds: the
 * bar, the text pane and the two buttons, which are found by their visible text. The tests cover
 * how bar values are clamped, the colour of each output line, the reset done by showDialog,
 * closing at once or after a delay, which button emits which signal, and how Return, Enter and
 * Escape are handled. Each test builds its own dialog on the stack, so no state carries over
 * between tests. The helpers return the first matching child, and the tests use them without a
 * null check.
 */
#include "commonprogressdialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

namespace {

QProgressBar *bar(CommonProgressDialog &d) { return d.findChild<QProgressBar *>(); }
QTextEdit *pane(CommonProgressDialog &d) { return d.findChild<QTextEdit *>(); }

// Matches the exact button text, so changing a button label breaks this lookup. It returns null
// when no button has that text.
QPushButton *button(CommonProgressDialog &d, const QString &text)
{
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Line numbers start at 0. Only the first fragment of the block is checked, so a line that mixes
// colours is judged by its first run of text.
QColor colourOfLine(QTextEdit *edit, int line)
{
    const QTextBlock block = edit->document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
}

} // namespace

class TestCommonProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void layoutShowsTitleAndEmptyBar();
    void emptyTextWithValueMovesBarOnly();
    void values_data();
    void values();
    void errorLineRedThenBlack();
    void showDialogResetsBarAndOutput();
    void closeDialogAtOnce();
    void closeDialogAfterDelay();
    void cancelOnlyEmits();
    void closeButtonEmitsAndCloses();
    void keysStopNothing_data();
    void keysStopNothing();
};

// The title is shown both as the window title and in a label. The bar runs from 0 to 100 and
// starts at 0. There is no title-bar close button, so the dialog can only be left through its own
// buttons. It is not modal, so the rest of the window stays usable while it runs.
void TestCommonProgressDialog::layoutShowsTitleAndEmptyBar()
{
    CommonProgressDialog d(QStringLiteral("交换机网络配置进度"));
    QCOMPARE(d.windowTitle(), QStringLiteral("交换机网络配置进度"));
    QVERIFY(d.findChild<QLabel *>());
    QCOMPARE(d.findChild<QLabel *>()->text(), QStringLiteral("交换机网络配置进度"));
    QCOMPARE(bar(d)->minimum(), 0);
    QCOMPARE(bar(d)->maximum(), 100);
    QCOMPARE(bar(d)->value(), 0);
    QVERIFY(pane(d)->isReadOnly());
    QVERIFY(button(d, QStringLiteral("取消")));
    QVERIFY(button(d, QStringLiteral("关闭")));
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(d.minimumWidth() >= 640 && d.minimumHeight() >= 480);
    QVERIFY(!d.isModal());
}

// An empty text moves the bar and appends no line to the pane. The first onShowProcess call also
// shows a dialog that is still hidden.
void TestCommonProgressDialog::emptyTextWithValueMovesBarOnly()
{
    CommonProgressDialog d(QStringLiteral("t"));
    QVERIFY(!d.isVisible());
    d.onShowProcess(QString(), 50);
    QCOMPARE(bar(d)->value(), 50);
    QVERIFY(pane(d)->toPlainText().isEmpty());
    QVERIFY(d.isVisible());
}

// Every row starts from 30, so a value of -1 (no change) can be told apart from 0 (reset). Values
// above 100 are capped on both paths.
void TestCommonProgressDialog::values_data()
{
    QTest::addColumn<bool>("throughShowProcess");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    // The bar starts at 30 in every row.
    QTest::newRow("show: 150 is capped") << true << 150 << 100;
    QTest::newRow("show: -1 leaves the bar") << true << -1 << 30;
    QTest::newRow("show: 0 resets") << true << 0 << 0;
    QTest::newRow("show: 100") << true << 100 << 100;
    QTest::newRow("set: 150 is capped") << false << 150 << 100;
    QTest::newRow("set: -1 leaves the bar") << false << -1 << 30;
    QTest::newRow("set: 75") << false << 75 << 75;
}

// The bar is set to 30 first and checked, so each row starts from the same value. Both entry
// points must clamp in the same way.
void TestCommonProgressDialog::values()
{
    QFETCH(bool, throughShowProcess);
    QFETCH(int, value);
    QFETCH(int, expected);
    CommonProgressDialog d(QStringLiteral("t"));
    d.setProgressValue(30);
    QCOMPARE(bar(d)->value(), 30);
    if (throughShowProcess)
        d.onShowProcess(QStringLiteral("[信息] 步骤"), value);
    else
        d.setProgressValue(value);
    QCOMPARE(bar(d)->value(), expected);
}

// The error line is passed with -1, so the bar stays at 10. The next line falls back to black
// instead of keeping the red colour. The final empty append adds no block, which is why the count
// stays at 3.
void TestCommonProgressDialog::errorLineRedThenBlack()
{
    CommonProgressDialog d(QStringLiteral("t"));
    d.onShowProcess(QStringLiteral("[信息] 开始"), 10);
    d.onShowProcess(QStringLiteral("[错误] 上传失败"), -1, true);
    d.appendOutput(QStringLiteral("[信息] 继续"));
    d.appendOutput(QString(), true);

    QTextEdit *edit = pane(d);
    QCOMPARE(edit->document()->blockCount(), 3);
    QCOMPARE(edit->document()->findBlockByNumber(1).text(), QStringLiteral("[错误] 上传失败"));
    QCOMPARE(colourOfLine(edit, 0), QColor(Qt::black));
    QCOMPARE(colourOfLine(edit, 1), QColor(Qt::red));
    QCOMPARE(colourOfLine(edit, 2), QColor(Qt::black));
    QCOMPARE(bar(d)->value(), 10);
}

// The bar is at 80 and the pane holds text before the dialog is hidden. showDialog must clear both
// before showing it again.
void TestCommonProgressDialog::showDialogResetsBarAndOutput()
{
    CommonProgressDialog d(QStringLiteral("t"));
    d.onShowProcess(QStringLiteral("old"), 80);
    d.hide();
    d.showDialog();
    QVERIFY(d.isVisible());
    QCOMPARE(bar(d)->value(), 0);
    QVERIFY(pane(d)->toPlainText().isEmpty());
}

// A delay of 0 hides the dialog at once and emits nothing. The closed signal comes only from the
// close button.
void TestCommonProgressDialog::closeDialogAtOnce()
{
    CommonProgressDialog d(QStringLiteral("t"));
    QSignalSpy closed(&d, &CommonProgressDialog::sigProccessDialogClosed);
    d.showDialog();
    d.closeDialog(0);
    QVERIFY(!d.isVisible());
    QCOMPARE(closed.count(), 0);
}

// With a 400 ms delay the dialog is still visible right after the call. The 390 ms lower bound
// allows 10 ms of timer slack, and the 5 s timeout only limits how long the check waits. A timed
// close emits neither signal.
void TestCommonProgressDialog::closeDialogAfterDelay()
{
    CommonProgressDialog d(QStringLiteral("t"));
    QSignalSpy closed(&d, &CommonProgressDialog::sigProccessDialogClosed);
    QSignalSpy canceled(&d, &CommonProgressDialog::sigProgressDialogCanceled);
    d.showDialog();
    QElapsedTimer clock;
    clock.start();
    d.closeDialog(400);
    QVERIFY(d.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 5000);
    QVERIFY(clock.elapsed() >= 390);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(canceled.count(), 0);
}

// Cancel only reports the request and leaves the dialog open. Stopping the work is up to whoever
// receives the signal.
void TestCommonProgressDialog::cancelOnlyEmits()
{
    CommonProgressDialog d(QStringLiteral("t"));
    QSignalSpy canceled(&d, &CommonProgressDialog::sigProgressDialogCanceled);
    QSignalSpy closed(&d, &CommonProgressDialog::sigProccessDialogClosed);
    d.showDialog();
    button(d, QStringLiteral("取消"))->click();
    QCOMPARE(canceled.count(), 1);
    QCOMPARE(closed.count(), 0);
    QVERIFY(d.isVisible());
}

// Close both emits its signal and hides the dialog, and cancel stays silent.
void TestCommonProgressDialog::closeButtonEmitsAndCloses()
{
    CommonProgressDialog d(QStringLiteral("t"));
    QSignalSpy canceled(&d, &CommonProgressDialog::sigProgressDialogCanceled);
    QSignalSpy closed(&d, &CommonProgressDialog::sigProccessDialogClosed);
    d.showDialog();
    button(d, QStringLiteral("关闭"))->click();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(canceled.count(), 0);
    QVERIFY(!d.isVisible());
}

void TestCommonProgressDialog::keysStopNothing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("no focus, Return") << QString() << int(Qt::Key_Return);
    QTest::newRow("no focus, Enter") << QString() << int(Qt::Key_Enter);
    QTest::newRow("Cancel focused, Return") << QStringLiteral("取消") << int(Qt::Key_Return);
    QTest::newRow("Cancel focused, Enter") << QStringLiteral("取消") << int(Qt::Key_Enter);
    QTest::newRow("Close focused, Return") << QStringLiteral("关闭") << int(Qt::Key_Return);
    QTest::newRow("no focus, Escape") << QString() << int(Qt::Key_Escape);
    QTest::newRow("Cancel focused, Escape") << QStringLiteral("取消") << int(Qt::Key_Escape);
}

// Return typed into the dialog (by a user who meant a box that has just gone)
// must neither cancel the workflow nor close its dialog; Escape must not hide
// it while the workflow goes on.
void TestCommonProgressDialog::keysStopNothing()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    CommonProgressDialog d(QStringLiteral("交换机网络配置进度"));
    d.showDialog();
    // Waiting until the window is exposed makes sure that focus and key events reach a dialog that
    // is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy cancelled(&d, &CommonProgressDialog::sigProgressDialogCanceled);
    QSignalSpy closed(&d, &CommonProgressDialog::sigProccessDialogClosed);
    QWidget *target = &d;
    if (!focus.isEmpty()) {
        target = button(d, focus);
        target->setFocus();
    }
    // The key goes either to the dialog itself or to the focused button. By default a QDialog acts
    // on Return with its default button and on Escape by rejecting, and this test checks that
    // neither happens here.
    QTest::keyClick(target, Qt::Key(key));
    // Lets any queued reaction to the key run before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(d.isVisible());
}

// QTEST_MAIN is used because the dialog's widgets need a QApplication.
QTEST_MAIN(TestCommonProgressDialog)
#include "tst_commonprogressdialog.moc"
