// The shared command history: order, bound, completion list and its file.

#include "kelvaroncommandmanager.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Reads the completer's model row by row in column 0, so tests can check both the entries and
// their order against history().
QStringList completions(const KelvaronCommandManager &manager)
{
    QStringList out;
    QAbstractItemModel *model = manager.commandCompleter()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out;
}

void writeHistory(const QByteArray &text)
{
    // The history path is relative (checked in completerSettings), so the folder is made under the
    // working directory.
    QDir().mkpath(QStringLiteral("config/kelvaron"));
    QFile file(KelvaronCommandManager::historyFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray readHistory()
{
    QFile file(KelvaronCommandManager::historyFilePath());
    // An absent or unreadable file reads as an empty byte array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKelvaronCommandManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void completerSettings();
    void addMovesToFront();
    void addIgnoresEmptyAndKeepsCase();
    void capAtHundred();
    void load_data();
    void load();
    void saveWritesIndentedArrayAndLoadsBack();
    void clearingLeavesFileUntilSave();
    void saveFailsWhenFolderIsAFile();
};

// Runs before each test: removes the history folder and also a plain file named config that
// saveFailsWhenFolderIsAFile leaves, so each test starts with no history on disk.
void TestKelvaronCommandManager::init()
{
    QDir(QStringLiteral("config")).removeRecursively();
    QFile::remove(QStringLiteral("config"));
}

void TestKelvaronCommandManager::completerSettings()
{
    KelvaronCommandManager manager;
    QCOMPARE(KelvaronCommandManager::historyFilePath(), QStringLiteral("config/kelvaron/kelvaroncommand.json"));
    QCOMPARE(manager.commandCompleter()->caseSensitivity(), Qt::CaseInsensitive);
    QCOMPARE(manager.commandCompleter()->filterMode(), Qt::MatchContains);
    QVERIFY(manager.history().isEmpty());
}

// Newest first, and a command already present is moved to the front rather than added again; the
// completer's list follows the same order.
void TestKelvaronCommandManager::addMovesToFront()
{
    KelvaronCommandManager manager;
    manager.addCommand(QStringLiteral("ping a"));
    manager.addCommand(QStringLiteral("ls"));
    manager.addCommand(QStringLiteral("ifconfig"));
    manager.addCommand(QStringLiteral("ping a"));
    const QStringList expected{QStringLiteral("ping a"), QStringLiteral("ifconfig"), QStringLiteral("ls")};
    QCOMPARE(manager.history(), expected);
    QCOMPARE(completions(manager), expected);
}

void TestKelvaronCommandManager::addIgnoresEmptyAndKeepsCase()
{
    KelvaronCommandManager manager;
    // An empty command is not recorded.
    manager.addCommand(QString());
    QVERIFY(manager.history().isEmpty());
    manager.addCommand(QStringLiteral("ls"));
    manager.addCommand(QStringLiteral("LS"));
    // The duplicate check is case-sensitive, so "ls" and "LS" both stay, even though the completer
    // matches without regard to case.
    QCOMPARE(manager.history(), (QStringList{QStringLiteral("LS"), QStringLiteral("ls")}));
}

void TestKelvaronCommandManager::capAtHundred()
{
    KelvaronCommandManager manager;
    // 101 distinct commands against a limit of 100: the oldest, "cmd 1", is pushed out.
    for (int i = 1; i <= 101; ++i)
        manager.addCommand(QStringLiteral("cmd %1").arg(i));
    QCOMPARE(manager.history().size(), 100);
    QCOMPARE(manager.history().first(), QStringLiteral("cmd 101"));
    QCOMPARE(manager.history().last(), QStringLiteral("cmd 2"));
    QCOMPARE(completions(manager).size(), 100);
    // A known command coming back does not push anything out.
    manager.addCommand(QStringLiteral("cmd 50"));
    QCOMPARE(manager.history().size(), 100);
    QCOMPARE(manager.history().last(), QStringLiteral("cmd 2"));
}

void TestKelvaronCommandManager::load_data()
{
    // loaded is the expected result of loadHistory: false for anything that is not a JSON array,
    // including an object, broken text and an empty file, and then the history is empty.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("history");
    QTest::newRow("strings") << QByteArray(R"(["b", "a"])") << true << QStringList{"b", "a"};
    // Inside an array only string elements are kept, in file order; numbers, null, objects, nested
    // arrays and booleans are skipped.
    QTest::newRow("non-strings skipped") << QByteArray(R"([1, "x", null, {"a":1}, ["y"], "z", true])") << true
                                         << QStringList{"x", "z"};
    QTest::newRow("empty array") << QByteArray("[]") << true << QStringList{};
    QTest::newRow("object") << QByteArray(R"({"a": "b"})") << false << QStringList{};
    QTest::newRow("malformed") << QByteArray(R"(["a", )") << false << QStringList{};
    QTest::newRow("empty file") << QByteArray() << false << QStringList{};
    QStringList many;
    QJsonArray array;
    for (int i = 0; i < 150; ++i) {
        many << QString::number(i);
        array.append(QString::number(i));
    }
    // Loading applies no bound; the next addition does.
    QTest::newRow("150 entries") << QJsonDocument(array).toJson() << true << many;
}

void TestKelvaronCommandManager::load()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loaded);
    QFETCH(QStringList, history);
    // The file is written before the manager exists because the constructor loads it; history() is
    // checked before loadHistory() is called at all.
    writeHistory(file);
    KelvaronCommandManager manager;
    QCOMPARE(manager.history(), history);
    QCOMPARE(completions(manager), history);
    // Calling loadHistory() again on the same file gives the expected result.
    QCOMPARE(manager.loadHistory(), loaded);
}

void TestKelvaronCommandManager::saveWritesIndentedArrayAndLoadsBack()
{
    {
        // The first manager lives in its own scope, so it is gone before the file is read back and
        // a second manager loads it.
        KelvaronCommandManager manager;
        // init() removed the folder, so there is no file to load.
        QVERIFY(!manager.loadHistory()); // no file yet
        manager.addCommand(QStringLiteral("ping 10.0.0.1 -c 4"));
        manager.addCommand(QStringLiteral("iperf3 -s"));
        QVERIFY(manager.saveHistory());
    }
    // Qt's indented JSON: a four-space indent, the newest command first, and a closing feed.
    QCOMPARE(readHistory(), QByteArray("[\n    \"iperf3 -s\",\n    \"ping 10.0.0.1 -c 4\"\n]\n"));
    KelvaronCommandManager again;
    // A fresh manager reads the same order back from the file.
    QCOMPARE(again.history(), (QStringList{QStringLiteral("iperf3 -s"), QStringLiteral("ping 10.0.0.1 -c 4")}));
    // Nothing but the one file in the folder: the atomic writer cleaned up.
    QCOMPARE(QDir(QStringLiteral("config/kelvaron")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("kelvaroncommand.json")});
}

void TestKelvaronCommandManager::clearingLeavesFileUntilSave()
{
    // Two entries written without indentation, so any rewrite of the file would show.
    writeHistory(R"(["a", "b"])");
    KelvaronCommandManager manager;
    QCOMPARE(completions(manager).size(), 2);
    manager.clearHistory();
    QVERIFY(manager.history().isEmpty());
    QVERIFY(completions(manager).isEmpty());
    // clearHistory() changes only memory and the completer; the file keeps its old text.
    QCOMPARE(readHistory(), QByteArray(R"(["a", "b"])"));
    QVERIFY(manager.saveHistory());
    // An empty history is saved as an empty indented array.
    QCOMPARE(readHistory(), QByteArray("[\n]\n"));
}

void TestKelvaronCommandManager::saveFailsWhenFolderIsAFile()
{
    // A plain file named config stands where the folder must go, so config/kelvaron cannot be
    // created and saveHistory() returns false.
    QFile blocker(QStringLiteral("config"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    KelvaronCommandManager manager;
    manager.addCommand(QStringLiteral("ls"));
    QVERIFY(!manager.saveHistory());
}

QTEST_MAIN(TestKelvaronCommandManager)
#include "tst_kelvaroncommandmanager.moc"
