// The log settings dialog driven through its real widgets: what it shows,
// what OK writes into the configuration manager and its file (atomically),
// and that the running log takes the new level at once.

#include "../model/atomicity.h"
#include "commonlog.h"
#include "configmanager.h"
#include "debuglogdialog.h"
#include "dialogtesting.h"
#include "filedialogs.h"
#include "klog.h"
#include "modalanswer.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace DialogTesting;

namespace {

// A field stays null when its control is not found.
struct Controls {
    QComboBox *level = nullptr;
    QCheckBox *toFile = nullptr;
    QSpinBox *size = nullptr;
    QSpinBox *count = nullptr;
    QLineEdit *path = nullptr;
    QGroupBox *fileGroup = nullptr;
};

// Takes the first combo box as the level and the first check box as the file toggle. The spin
// boxes are assigned only when there are exactly two, size first and count second, in child order.
// The file group is matched by its title.
Controls controls(QWidget *dialog)
{
    Controls c;
    c.level = dialog->findChild<QComboBox *>();
    c.toFile = dialog->findChild<QCheckBox *>();
    const QList<QSpinBox *> spins = dialog->findChildren<QSpinBox *>();
    if (spins.size() == 2) {
        c.size = spins.at(0);
        c.count = spins.at(1);
    }
    c.path = dialog->findChild<QLineEdit *>();
    for (QGroupBox *box : dialog->findChildren<QGroupBox *>()) {
        if (box->title() == QStringLiteral("File Settings"))
            c.fileGroup = box;
    }
    return c;
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare equal.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Groups the manager's log settings, so that one QCOMPARE checks them all.
struct Snapshot {
    bool consoleOnly;
    int level, size, count;
    QString path;
    bool operator==(const Snapshot &o) const
    {
        return consoleOnly == o.consoleOnly && level == o.level && size == o.size && count == o.count && path == o.path;
    }
};

Snapshot snapshot()
{
    const Common::ConfigManager &m = Common::ConfigManager::getInstance();
    // The path comes from getLogFilePath() rather than from the raw field, so it reflects what the
    // manager reports.
    return {m.consoleOnly, m.logLevel, m.maxFileSizeMB, m.maxLogFiles, m.getLogFilePath()};
}

} // namespace

class TestDebugLogDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheManagersValues();
    void okChangesTheRunningLoggersLevel_data();
    void okChangesTheRunningLoggersLevel();
    void consoleOnlyGreysFileSettingsAndWritesNoBanner();
    void browseSetsFolderAndProgramName();
    void cancelWritesNothing();
    void failedSaveKeepsThePreviousFileWhole();

private:
    // One temporary folder is shared by all tests. start.log, the log opened in init, lives there.
    QTemporaryDir m_dir;
};

// Puts the singleton back to known values, with level 1 at which Info is written and Debug is not.
// It removes the config file so that every test starts without one, then starts logging to
// start.log.
void TestDebugLogDialog::init()
{
    Common::ConfigManager &m = Common::ConfigManager::getInstance();
    m.consoleOnly = false;
    m.logLevel = 1;
    m.maxFileSizeMB = 5;
    m.maxLogFiles = 3;
    m.logFilePath = m_dir.filePath(QStringLiteral("start.log"));
    QFile::remove(Common::ConfigManager::configFilePath());
    Common::logInit(klog::text(m.logFilePath), m.logLevel, m.maxFileSizeMB, m.maxLogFiles);
    Common::logStart(false);
}

// Clears the file dialog answerer, so a lambda that captures a test's local variable cannot
// outlive that test.
void TestDebugLogDialog::cleanup()
{
    Common::logStop();
    FileDialogs::setAnswerer({});
}

// The constructor must copy the manager's values into the controls: five levels, with "No Log"
// last, a size limit of at most 20, and the file group enabled because consoleOnly is false.
void TestDebugLogDialog::showsTheManagersValues()
{
    Common::ConfigManager &m = Common::ConfigManager::getInstance();
    m.logLevel = 3;
    m.maxFileSizeMB = 7;
    m.maxLogFiles = 9;
    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
    const Controls c = controls(&dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Debug Log Settings"));
    QCOMPARE(c.level->count(), 5);
    QCOMPARE(c.level->itemText(4), QStringLiteral("No Log"));
    QCOMPARE(c.level->currentIndex(), 3);
    QVERIFY(c.toFile->isChecked());
    QCOMPARE(c.size->value(), 7);
    QCOMPARE(c.count->value(), 9);
    QCOMPARE(c.size->maximum(), 20);
    QCOMPARE(c.path->text(), m.logFilePath);
    QVERIFY(c.fileGroup->isEnabled());
}

// Level 0 writes everything, level 3 writes only errors, and level 4 writes nothing.
void TestDebugLogDialog::okChangesTheRunningLoggersLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("debugWritten");
    QTest::addColumn<bool>("infoWritten");
    QTest::addColumn<bool>("errorWritten");
    QTest::newRow("Debug") << 0 << true << true << true;
    QTest::newRow("Error") << 3 << false << false << true;
    QTest::newRow("No Log") << 4 << false << false << false;
}

void TestDebugLogDialog::okChangesTheRunningLoggersLevel()
{
    QFETCH(int, level);
    QFETCH(bool, debugWritten);
    QFETCH(bool, infoWritten);
    QFETCH(bool, errorWritten);
    // Before: Info, so a debug line is not written.
    QVERIFY(!Common::shouldLogLevel(klog::Debug));
    QVERIFY(Common::shouldLogLevel(klog::Info));

    // Each row uses its own subfolder, which does not exist before OK is clicked.
    const QString newPath = m_dir.filePath(QStringLiteral("level%1/KelvaronSuite.log").arg(level));
    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
    const Controls c = controls(&dialog);
    c.level->setCurrentIndex(level);
    c.size->setValue(2);
    c.count->setValue(4);
    c.path->setText(newPath);
    // Records any message box shown while the dialog runs. None is expected on a successful OK.
    ModalAnswer answer;
    QVERIFY(click(&dialog, QStringLiteral("OK")));
    QVERIFY2(answer.shown().isEmpty(), qPrintable(answer.texts().join('|')));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const Snapshot stored = snapshot();
    // The file toggle was not touched, so consoleOnly must stay false both in the manager and in
    // the ini file.
    QCOMPARE(stored, (Snapshot{false, level, 2, 4, newPath}));
    QSettings ini(Common::ConfigManager::configFilePath(), QSettings::IniFormat);
    QCOMPARE(ini.value("logLevel").toInt(), level);
    QCOMPARE(ini.value("maxLogFiles").toInt(), 4);
    QCOMPARE(ini.value("logFilePath").toString(), newPath);
    QCOMPARE(ini.value("consoleOnly").toBool(), false);

    // The running logger must use the new level and path at once, without a restart. start.log
    // must receive none of the probe lines.
    QCOMPARE(Common::shouldLogLevel(klog::Debug), debugWritten);
    klog::debug("probe debug line");
    klog::info("probe info line");
    klog::error("probe error line");
    Common::logStop();
    const QByteArray log = readAll(newPath);
    // "No Log" writes nothing at all, not even the banner.
    QCOMPARE(log.contains("==== KelvaronSuite v1.6.3 by tolvar on windows ===="), level < 4);
    QCOMPARE(log.contains("probe debug line"), debugWritten);
    QCOMPARE(log.contains("probe info line"), infoWritten);
    QCOMPARE(log.contains("probe error line"), errorWritten);
    QVERIFY(!readAll(m_dir.filePath(QStringLiteral("start.log"))).contains("probe"));
}

void TestDebugLogDialog::consoleOnlyGreysFileSettingsAndWritesNoBanner()
{
    // The path is read before the dialog opens, so the comparison below checks the file the logger
    // was writing to.
    const QString path = Common::ConfigManager::getInstance().logFilePath;
    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
    const Controls c = controls(&dialog);
    c.toFile->setChecked(false);
    // Unchecking the toggle disables the file group, and checking it again enables it.
    QVERIFY(!c.fileGroup->isEnabled());
    c.toFile->setChecked(true);
    QVERIFY(c.fileGroup->isEnabled());
    c.toFile->setChecked(false);
    const QByteArray before = readAll(path);
    QVERIFY(click(&dialog, QStringLiteral("OK")));
    QVERIFY(Common::ConfigManager::getInstance().consoleOnly);
    klog::error("console only probe");
    Common::logStop();
    // The file is byte-identical to its state before OK, which means neither a banner nor the
    // error line was written to it.
    QCOMPARE(readAll(path), before);
}

void TestDebugLogDialog::browseSetsFolderAndProgramName()
{
    // The answerer stands in for the real folder picker and records the request it receives.
    FileDialogs::Request seen{FileDialogs::Request::Open, {}, {}, {}};
    FileDialogs::setAnswerer([&seen](const FileDialogs::Request &r) {
        seen = r;
        return QStringLiteral("/var/log/bench");
    });
    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
    QVERIFY(click(&dialog, QStringLiteral("Browse")));
    QCOMPARE(seen.kind, FileDialogs::Request::Directory);
    QCOMPARE(seen.caption, QStringLiteral("Select Log Directory"));
    QCOMPARE(seen.path, QDir::currentPath());
    // The chosen folder is joined with the program name and ".log".
    QCOMPARE(controls(&dialog).path->text(), QStringLiteral("/var/log/bench/KelvaronSuite.log"));

    // Cancelled: the path stays.
    FileDialogs::setAnswerer([](const FileDialogs::Request &) { return QString(); });
    QVERIFY(click(&dialog, QStringLiteral("Browse")));
    QCOMPARE(controls(&dialog).path->text(), QStringLiteral("/var/log/bench/KelvaronSuite.log"));
}

// Every control is changed, then Cancel is clicked. The manager must be unchanged, no config file
// may be created, and Info logging stays on even though "No Log" was chosen.
void TestDebugLogDialog::cancelWritesNothing()
{
    const Snapshot before = snapshot();
    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
    const Controls c = controls(&dialog);
    c.level->setCurrentIndex(4);
    c.toFile->setChecked(false);
    c.size->setValue(20);
    c.count->setValue(20);
    c.path->setText(QStringLiteral("elsewhere.log"));
    QVERIFY(click(&dialog, QStringLiteral("Cancel")));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(snapshot(), before);
    QVERIFY(!QFile::exists(Common::ConfigManager::configFilePath()));
    QVERIFY(Common::shouldLogLevel(klog::Info));
}

void TestDebugLogDialog::failedSaveKeepsThePreviousFileWhole()
{
    // A first OK writes the file; a second one cut short by a full disk must
    // leave it as it was, say so, and keep the dialog open.
    {
        DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
        controls(&dialog).level->setCurrentIndex(2);
        QVERIFY(click(&dialog, QStringLiteral("OK")));
    }
    // The first save has to exist and hold level 2, so that the failed save below has something to
    // preserve.
    const QByteArray saved = readAll(Common::ConfigManager::configFilePath());
    QVERIFY(saved.contains("logLevel=2"));
    // Stops the logger started by the first OK before a second dialog is opened.
    Common::logStop();

    DebugLogDialog dialog(QStringLiteral("KelvaronSuite"), QStringLiteral("v1.6.3"));
    controls(&dialog).level->setCurrentIndex(0);
    controls(&dialog).path->setText(m_dir.filePath(QStringLiteral("a-rather-long-folder-name/KelvaronSuite.log")));
    ModalAnswer answer;
    {
        FileSizeCap cap(16);
        QVERIFY(cap.active());
        // The OK click runs while the cap object is in scope and reports itself active.
        QVERIFY(click(&dialog, QStringLiteral("OK")));
    }
    // A failed save shows one critical box titled "Error" and does not accept the dialog.
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("Error")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(readAll(Common::ConfigManager::configFilePath()), saved);
    // Hidden files are listed too, so any temporary file left next to the ini would show up here
    // and fail the check.
    const QStringList leftovers = QDir(QFileInfo(Common::ConfigManager::configFilePath()).path())
                                      .entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers, QStringList{QStringLiteral("kelvaron_log.ini")});
}

// QTEST_MAIN is used because the dialog and its message boxes need a QApplication.
QTEST_MAIN(TestDebugLogDialog)
#include "tst_debuglogdialog.moc"
