#include "filedialogs.h"
#include "kelvaronwidget.h"
#include "kelvaronwindow.h"
#include "logcapture.h"
#include "modalanswer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO for the code under test to read. Should a reader still be stuck on
// it after a grace period, the trap opens and closes the write end: the
// reader's open returns and its read sees the end, so a regression fails the
// test instead of hanging it.
class FifoTrap
{
public:
    explicit FifoTrap(const QString &path) : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        thread_ = std::thread([this] { watch(); });
    }
    ~FifoTrap()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool made() const { return made_; }
    // True when a reader had blocked on the FIFO.
    bool sprung() const { return sprung_; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(5), [this] { return stop_; }))
            return;
        while (!stop_) {
            // Succeeds only while someone has the FIFO open for reading.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                sprung_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> sprung_{false};
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QAction *action(QWidget *w, const QString &text)
{
    for (QAction *a : w->findChildren<QAction *>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

// Import, open workspace and kelvaron-cli are given something that is not a
// regular file: a FIFO (which blocked them for good), a folder, a device.
// Each refuses it with its usual "cannot open" answer.
class TestNotRegularFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Where the row's path is; the FIFO is made by the trap.
    QString pathFor(const QString &kind) const
    {
        if (kind == QLatin1String("fifo"))
            return dir.filePath(QStringLiteral("pipe.json"));
        if (kind == QLatin1String("folder"))
            return dir.filePath(QStringLiteral("folder.json"));
        return QStringLiteral("/dev/null");
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", QDir::currentPath().toLocal8Bit());
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("folder.json"))));
    }

    void cleanup()
    {
        FileDialogs::setAnswerer({});
        QFile::remove(dir.filePath(QStringLiteral("pipe.json")));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        for (const char *entry : {"import", "open workspace", "cli"}) {
            for (const char *kind : {"fifo", "folder", "device"})
                QTest::addRow("%s, %s", entry, kind) << QString::fromLatin1(entry) << QString::fromLatin1(kind);
        }
    }

    void refused()
    {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        const QString path = pathFor(kind);
        std::unique_ptr<FifoTrap> trap;
        if (kind == QLatin1String("fifo")) {
            trap = std::make_unique<FifoTrap>(path);
            QVERIFY(trap->made());
        }

        if (entry == QLatin1String("cli")) {
            QProcess cli;
            cli.start(QStringLiteral(KELVARON_CLI), {QStringLiteral("normalize"), path});
            QVERIFY(cli.waitForStarted());
            const bool finished = cli.waitForFinished(20000);
            if (!finished)
                cli.kill();
            QVERIFY2(finished, "kelvaron-cli did not return");
            QCOMPARE(cli.exitCode(), 1);
            QVERIFY(cli.readAllStandardOutput().isEmpty());
            const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
            QVERIFY2(err.contains(QStringLiteral("error: Unable to open file: ") + path), qPrintable(err));
        } else {
            FileDialogs::setAnswerer([path](const FileDialogs::Request &) { return path; });
            Common::LogCapture capture;
            ModalAnswer answer;
            if (entry == QLatin1String("import")) {
                KelvaronWidget w;
                const SwitchConfig before = w.switchConfig();
                button(&w, QStringLiteral("导入"))->click();
                QCOMPARE(answer.texts(), QStringList{QStringLiteral("导入配置文件失败")});
                QCOMPARE(w.switchConfig(), before);
                QVERIFY(capture.contains(3, "Unable to open file: " + path.toStdString()));
            } else {
                KelvaronWindow w;
                w.show();
                const QList<SwitchConfig> before = w.collectConfigs();
                action(&w, QStringLiteral("打开工作区"))->trigger();
                QCOMPARE(answer.texts(), QStringList{QStringLiteral("无法加载工作区配置文件")});
                QCOMPARE(w.collectConfigs(), before);
                QVERIFY(capture.contains(3, "Cannot open file " + path.toStdString()));
            }
        }
        if (trap)
            QVERIFY2(!trap->sprung(), "the reader blocked on the FIFO");
    }
};

QTEST_MAIN(TestNotRegularFile)
#include "tst_notregularfile.moc"
