/*
 * Runs kelvaron-cli normalize as a child process and checks its exit code, standard output and
 * standard error byte for byte against fixture files or literal text. runCli collects all three
 * into a Run, while fixturePath and fixture locate and read the data files. Exit code 0 marks
 * success, 1 a refused file and 2 bad usage.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

QString fixturePath(const char *name)
{
    return QStringLiteral(KELVARON_TEST_DATA_DIR "/") + QLatin1String(name);
}

QByteArray fixture(const char *name)
{
    QFile file(fixturePath(name));
    // A placeholder rather than an empty array, so a missing fixture can never match empty output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing fixture>");
}

struct Run {
    // Stays -1 when the process times out or crashes, which no case expects, so such runs fail the
    // exit-code comparison.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(KELVARON_CLI), args);
    Run run;
    // Waits up to 30 seconds; a crash is an abnormal exit and leaves the Run at its defaults.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// kelvaron-cli normalize: a file in, the text the tool writes for it out.
class TestCliNormalize : public QObject
{
    Q_OBJECT

private slots:
    // removeRecursively also returns true when the folder does not exist, so the very first run
    // passes too.
    void initTestCase() { QVERIFY(QDir(QStringLiteral("config")).removeRecursively()); }

    void canonicalFileComesBackUnchanged()
    {
        const Run run = runCli({QStringLiteral("normalize"), fixturePath("canonical.json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, fixture("canonical.json"));
        QCOMPARE(run.err, QByteArray());
    }

    void repairsAreWrittenOutAndWarnedAbout()
    {
        const Run run = runCli({QStringLiteral("normalize"), fixturePath("repairs.json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, fixture("repairs.normalized.json"));
        // Repairs are reported on stderr, one warning line each, while the exit code stays 0.
        QCOMPARE(run.err, QByteArray("kelvaron-cli: warning: Route combination cannot be duplicated\n"
                                     "kelvaron-cli: warning: Route IP addresses cannot be empty\n"));
    }

    void workspaceGivesItsFirstBench()
    {
        const Run run = runCli({QStringLiteral("normalize"), fixturePath("workspace.json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(object.value("ip").toString(), QStringLiteral("192.168.1.121"));
        // Only the first bench's switch address and PC keys are checked, not the whole written
        // text.
        QCOMPARE(object.value("pc").toObject().keys(), QStringList({"192.168.1.5"}));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("reason");
        // A null content means no file is written, so the CLI is handed a name that does not
        // exist.
        QTest::newRow("missing") << "missing.json" << QByteArray()
                                 << QByteArray("kelvaron-cli: error: Unable to open file: missing.json\n");
        QTest::newRow("not JSON") << "text.json" << QByteArray("ip = 1.2.3.4")
                                  << QByteArray("kelvaron-cli: error: JSON parse error: illegal value\n");
        QTest::newRow("root array") << "array.json" << QByteArray("[]")
                                    << QByteArray("kelvaron-cli: error: Invalid JSON format: root is not an object\n");
        QTest::newRow("empty workspace") << "ws.json" << QByteArray("{\"testBenches\": []}")
                                         << QByteArray("kelvaron-cli: error: No test bench data found in file\n");
    }

    void refusedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, reason);
        // isNull rather than isEmpty: only the missing row carries a null QByteArray.
        if (!content.isNull()) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        // The CLI resolves the name against its own working directory, which
        // QProcess inherits from this test.
        const Run run = runCli({QStringLiteral("normalize"), name});
        // A refusal writes nothing to standard output, only the reason on stderr.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, reason);
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no file") << QStringList{"normalize"};
        QTest::newRow("two files") << QStringList{"normalize", "a.json", "b.json"};
    }

    void badUsage()
    {
        QFETCH(QStringList, args);
        const Run run = runCli(args);
        // Usage errors exit with 2, which keeps them apart from refused files that exit with 1.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(run.err.startsWith("usage: kelvaron-cli normalize FILE"));
    }
};

QTEST_GUILESS_MAIN(TestCliNormalize)
#include "tst_clinormalize.moc"
