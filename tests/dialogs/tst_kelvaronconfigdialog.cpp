/*
 * Drives the system settings dialog and checks its effect on the KelvaronSettings singleton and on
 * the INI file at that singleton's iniPath. init saves known non-default values before each case.
 * readIni reads the file back separately from the singleton, so a case can compare what the dialog
 * shows, what the singleton holds in memory and what was written to disk. Two cases make saving
 * fail by putting a directory where the INI file should be. Widgets are found by their exact
 * visible text, so the lookups depend on those labels.
 */
#include "kelvaronconfigdialog.h"
#include "kelvaronsettings.h"
#include "modalanswer.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

namespace {

QPushButton *button(QWidget &w, const QString &text)
{
    // Returns the first push button whose text matches exactly, or nullptr when none does.
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QCheckBox *check(QWidget &w, const QString &text)
{
    for (QCheckBox *c : w.findChildren<QCheckBox *>())
        if (c->text() == text)
            return c;
    return nullptr;
}

// Values as read from the INI file, kept apart from the singleton's fields so the two can be
// compared; udp is read only to check that OK leaves the value init stored.
struct Stored {
    int logMaxRow;
    bool autoStart;
    bool irqBinding;
    bool udp;
};

Stored readIni()
{
    // The -1 default means a missing logMaxRow key cannot match any value the spin box allows (100
    // to 100000); missing bool keys read as false.
    QSettings ini(KelvaronSettings::instance()->iniPath, QSettings::IniFormat);
    return {ini.value("logMaxRow", -1).toInt(), ini.value("isConfigAutoStart").toBool(),
            ini.value("isConfigIRQBinding").toBool(), ini.value("isReceiveUdpBroadcast").toBool()};
}

} // namespace

class TestKelvaronConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsStoredValues();
    void restoreDefaultsThenCancelStoresNothing();
    void okStoresAllThree();
    void okWithUnwritableFileSaysSoAndStaysOpen();
    void cancelAfterFailedSaveKeepsOldValues();
};

// Every case starts from a stored file with non-default values, so a
// "restore defaults" that leaked into the store would show.
void TestKelvaronConfigDialog::init()
{
    KelvaronSettings *s = KelvaronSettings::instance();
    s->logMaxRow = 500;
    s->isConfigAutoStart = false;
    s->isConfigIRQBinding = false;
    s->isReceiveUdpBroadcast = true;
    // The save must succeed, because later cases remove this file and require it to exist.
    QVERIFY(s->saveSettings());
}

void TestKelvaronConfigDialog::cleanup()
{
    QDir(QStringLiteral("config")).removeRecursively();
}

void TestKelvaronConfigDialog::showsStoredValues()
{
    KelvaronConfigDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("系统参数设置"));
    QVERIFY(!d.windowIcon().isNull());
    // 500 is the value init stored; the box allows 100 to 100000 in steps of 100.
    QCOMPARE(d.findChild<QSpinBox *>()->value(), 500);
    QCOMPARE(d.findChild<QSpinBox *>()->minimum(), 100);
    QCOMPARE(d.findChild<QSpinBox *>()->maximum(), 100000);
    QCOMPARE(d.findChild<QSpinBox *>()->singleStep(), 100);
    QVERIFY(!check(d, QStringLiteral("脚本自启动"))->isChecked());
    // This checkbox drives isConfigIRQBinding, as okStoresAllThree shows.
    QVERIFY(!check(d, QStringLiteral("开启网络优化"))->isChecked());
}

void TestKelvaronConfigDialog::restoreDefaultsThenCancelStoresNothing()
{
    KelvaronConfigDialog d;
    // The dialog is shown so that isVisible after Cancel reflects the dialog closing.
    d.show();
    button(d, QStringLiteral("恢复默认值"))->click();
    // The defaults are 10000 rows with both boxes checked; they appear in the widgets only.
    QCOMPARE(d.findChild<QSpinBox *>()->value(), 10000);
    QVERIFY(check(d, QStringLiteral("脚本自启动"))->isChecked());
    QVERIFY(check(d, QStringLiteral("开启网络优化"))->isChecked());
    // Restoring alone stores nothing either.
    QCOMPARE(KelvaronSettings::instance()->logMaxRow, 500);

    button(d, QStringLiteral("取消"))->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // After Cancel, both the singleton and the file must still hold init's values.
    QVERIFY(!d.isVisible());

    const KelvaronSettings *s = KelvaronSettings::instance();
    QCOMPARE(s->logMaxRow, 500);
    QVERIFY(!s->isConfigAutoStart);
    QVERIFY(!s->isConfigIRQBinding);
    const Stored stored = readIni();
    QCOMPARE(stored.logMaxRow, 500);
    QVERIFY(!stored.autoStart);
    QVERIFY(!stored.irqBinding);
}

void TestKelvaronConfigDialog::okStoresAllThree()
{
    KelvaronConfigDialog d;
    d.show();
    d.findChild<QSpinBox *>()->setValue(2500);
    check(d, QStringLiteral("脚本自启动"))->setChecked(true);
    check(d, QStringLiteral("开启网络优化"))->setChecked(true);
    button(d, QStringLiteral("确定"))->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));

    const KelvaronSettings *s = KelvaronSettings::instance();
    QCOMPARE(s->logMaxRow, 2500);
    QVERIFY(s->isConfigAutoStart);
    QVERIFY(s->isConfigIRQBinding);
    const Stored stored = readIni();
    QCOMPARE(stored.logMaxRow, 2500);
    QVERIFY(stored.autoStart);
    QVERIFY(stored.irqBinding);
    // udp is still true from init, so saving the three values the dialog shows leaves the fourth
    // key as it was.
    QVERIFY(stored.udp);
}

void TestKelvaronConfigDialog::okWithUnwritableFileSaysSoAndStaysOpen()
{
    const QString ini = KelvaronSettings::instance()->iniPath;
    // The remove must succeed, which depends on init's save having written the file.
    QVERIFY(QFile::remove(ini));
    // A folder where the file should be: no write can replace it.
    QVERIFY(QDir().mkpath(ini));

    KelvaronConfigDialog d;
    d.show();
    d.findChild<QSpinBox *>()->setValue(3000);
    // The ModalAnswer is created before the click, so the error box is recorded and closed instead
    // of blocking.
    ModalAnswer answer;
    button(d, QStringLiteral("确定"))->click();

    QCOMPARE(answer.shown().size(), 1);
    QCOMPARE(answer.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
    QVERIFY(d.isVisible());
    // result stays 0, which is Rejected, because the dialog was never accepted.
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

// The values a failed save could not store must not stay active either: a
// configure started next would otherwise run with an autostart the file and
// the dialog both say is off.
void TestKelvaronConfigDialog::cancelAfterFailedSaveKeepsOldValues()
{
    const QString ini = KelvaronSettings::instance()->iniPath;
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkpath(ini));

    KelvaronConfigDialog d;
    d.show();
    d.findChild<QSpinBox *>()->setValue(3000);
    check(d, QStringLiteral("脚本自启动"))->setChecked(true);
    check(d, QStringLiteral("开启网络优化"))->setChecked(true);
    ModalAnswer answer;
    button(d, QStringLiteral("确定"))->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("错误")});
    QVERIFY(d.isVisible());

    button(d, QStringLiteral("取消"))->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    const KelvaronSettings *s = KelvaronSettings::instance();
    // After the failed OK and then Cancel, the singleton holds init's 500, false and false again.
    QCOMPARE(s->logMaxRow, 500);
    QVERIFY(!s->isConfigAutoStart);
    QVERIFY(!s->isConfigIRQBinding);
}

QTEST_MAIN(TestKelvaronConfigDialog)
#include "tst_kelvaronconfigdialog.moc"
