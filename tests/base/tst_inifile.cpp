/*
 * Checks Common::IniFile against QSettings in INI format. Values written by either side must read
 * back the same on the other, and raw files must parse the way QSettings parses them. Values of
 * the wrong kind fall back to the caller's default with exactly one warning, edits keep every
 * other byte of a file, and an added key survives a last line left open. Rows write files named
 * after their data tag in one shared temporary folder, and LogCapture counts the warnings logged
 * during a check.
 */
#include "inifile.h"
#include "logcapture.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

// Literal bytes, NULs included.
#define BYTES(literal) QByteArray(literal, sizeof(literal) - 1)

// IniFile must read what QSettings wrote and write what QSettings reads, so
// that existing settings files keep working; QSettings (fed only sound text)
// is the reference here.
class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // One temporary folder shared by every test and row, removed together with the test object.
    QTemporaryDir dir;

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened gives a marker text rather than empty bytes, so it cannot
        // pass for an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void textRoundTripsWithQSettings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "192.168.1.120";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks around") << "  padded  ";
        QTest::newRow("comma") << "a,b";
        QTest::newRow("semicolon and equals") << "x;y=z";
        QTest::newRow("quotes and backslash") << "say \"hi\" \\ there";
        QTest::newRow("at sign") << "@Variant(not really)";
        QTest::newRow("double at") << "@@x";
        QTest::newRow("chinese") << QStringLiteral("测试台 1");
        // The literal is split after \x01 so that the f is not read as a further hex digit of the
        // escape.
        QTest::newRow("control and hex after escape") << QStringLiteral("a\tb\nc\x01" "f");
        QTest::newRow("windows path") << "C:\\logs\\KelvaronSuite.log";
        // Found by fuzz_settings and fuzz_logoptions: an escaped blank at the
        // end was taken for padding and dropped.
        QTest::newRow("trailing tab") << "x\t";
        // A quoted word followed by a blank and two tabs at the end; both tabs must survive the
        // round trip.
        QTest::newRow("trailing escaped blanks") << "\"quoted\" \t\t";
    }

    void textRoundTripsWithQSettings()
    {
        QFETCH(QString, value);
        // Ours → QSettings.
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        const QString ours = dir.filePath(tag + QStringLiteral("-ours.ini"));
        {
            Common::IniFile ini;
            ini.setValue(QStringLiteral("key"), value);
            // A bool and a negative int are written beside the text value; QSettings reads the
            // bool back as the text true.
            ini.setValue(QStringLiteral("flag"), true);
            ini.setValue(QStringLiteral("count"), -42);
            QFile f(ours);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toBytes());
        }
        {
            QSettings reference(ours, QSettings::IniFormat);
            QCOMPARE(reference.value(QStringLiteral("key")).toString(), value);
            QCOMPARE(reference.value(QStringLiteral("flag")).toString(), QStringLiteral("true"));
            QCOMPARE(reference.value(QStringLiteral("count")).toInt(), -42);
        }

        // QSettings → ours, without a warning.
        const QString theirs = dir.filePath(tag + QStringLiteral("-theirs.ini"));
        {
            QSettings reference(theirs, QSettings::IniFormat);
            reference.setValue(QStringLiteral("key"), value);
            reference.setValue(QStringLiteral("flag"), false);
            reference.setValue(QStringLiteral("count"), 12345);
            // A key inside a group goes into another section; it must not disturb reading the
            // top-level key.
            reference.setValue(QStringLiteral("group/key"), QStringLiteral("not top level"));
        }
        // Capture starts before parsing, so any warning logged while reading is counted.
        Common::LogCapture capture;
        const Common::IniFile ini = Common::IniFile::fromBytes(readAll(theirs));
        QCOMPARE(ini.text(QStringLiteral("key"), QStringLiteral("fallback")), value);
        QCOMPARE(ini.boolean(QStringLiteral("flag"), true), false);
        // integer takes a default and a range, here 0 to 100000, so 12345 is accepted.
        QCOMPARE(ini.integer(QStringLiteral("count"), 0, 0, 100000), 12345);
        QCOMPARE(ini.text(QStringLiteral("missing"), QStringLiteral("fallback")), QStringLiteral("fallback"));
        QVERIFY(capture.lines().empty());
        QVERIFY(ini.warnings().empty());
    }

    void readsWhatQSettingsReads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no header") << QByteArray("key=top\n") << "top";
        QTest::newRow("general, any case") << QByteArray("[GENERAL]\nkey=top\n") << "top";
        // A key found only under [window] is not top level, so both readers give the default.
        QTest::newRow("other section only") << QByteArray("[window]\nkey=inner\n") << "<missing>";
        QTest::newRow("last one wins") << QByteArray("[General]\nkey=1\nkey=2\n") << "2";
        // Unquoted text stops at ;, and the blanks before it are dropped.
        QTest::newRow("comment after value") << QByteArray("key=abc ; note\n") << "abc";
        QTest::newRow("comment line") << QByteArray("; key=no\nkey=yes\n") << "yes";
        QTest::newRow("quoted with semicolon") << QByteArray("key=\"a;b\"\n") << "a;b";
        QTest::newRow("crlf") << QByteArray("[General]\r\nkey=dos\r\n") << "dos";
        QTest::newRow("no final newline") << QByteArray("key=end") << "end";
        // A backslash before the line end joins the next line onto the value.
        QTest::newRow("continued line") << QByteArray("key=ab\\\ncd\n") << "abcd";
        QTest::newRow("hex escape") << QByteArray("key=\\x6d4b\\x8bd5\n") << QStringLiteral("测试");
        QTest::newRow("percent key") << QByteArray("k%65y=escaped\n") << "escaped";
        QTest::newRow("blanks around key") << QByteArray("  key  =  v  \n") << "v";
        QTest::newRow("escaped tab at the end") << QByteArray("key=a\\t\n") << "a\t";
        // An escaped tab at the end is part of the value; only the unescaped blanks after it are
        // dropped.
        QTest::newRow("escaped tab, then blanks") << QByteArray("key=a\\t  \n") << "a\t";
    }

    void readsWhatQSettingsReads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // One file per row: QSettings caches what it read by file name.
        const QString p = dir.filePath(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".ini"));
        {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(file);
        }
        const QSettings reference(p, QSettings::IniFormat);
        QCOMPARE(reference.value(QStringLiteral("key"), QStringLiteral("<missing>")).toString(), expected);
        Common::IniFile ini;
        // read returns true for a readable file and fills ini.
        QVERIFY(Common::IniFile::read(p, ini));
        QCOMPARE(ini.text(QStringLiteral("key"), QStringLiteral("<missing>")), expected);
    }

    void wrongKindGivesDefaultWithWarning_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("kind");
        QTest::newRow("list as text") << QByteArray("k=a,b") << "text";
        // BYTES keeps the NULs inside the @Variant payload.
        QTest::newRow("variant as text") << BYTES("k=@Variant(\0\0\0\x02\0\0\0\0\x05)") << "text";
        QTest::newRow("byte array as text") << QByteArray("k=@ByteArray(x)") << "text";
        QTest::newRow("rect as text") << QByteArray("k=@Rect(1 2 3 4)") << "text";
        QTest::newRow("invalid as text") << QByteArray("k=@Invalid()") << "text";
        QTest::newRow("word as bool") << QByteArray("k=maybe") << "bool";
        QTest::newRow("empty as bool") << QByteArray("k=") << "bool";
        QTest::newRow("variant as bool") << BYTES("k=@Variant(\0\0\0\x01\0\x01)") << "bool";
        QTest::newRow("word as number") << QByteArray("k=lots") << "int";
        // With range 0 to 100 and default 7, both 101 and -1 fall outside the range and give 7; so
        // does a number that overflows.
        QTest::newRow("number too big") << QByteArray("k=101") << "int";
        QTest::newRow("number too small") << QByteArray("k=-1") << "int";
        QTest::newRow("overflowing number") << QByteArray("k=99999999999999999999") << "int";
        QTest::newRow("list as number") << QByteArray("k=1,2") << "int";
    }

    void wrongKindGivesDefaultWithWarning()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, kind);
        Common::LogCapture capture;
        // The name given here appears in the warning, which the prefix check below expects as
        // "Settings file t.ini: k = ".
        const Common::IniFile ini = Common::IniFile::fromBytes("[General]\n" + line + "\n", "t.ini");
        if (kind == QLatin1String("text"))
            QCOMPARE(ini.text(QStringLiteral("k"), QStringLiteral("dflt")), QStringLiteral("dflt"));
        else if (kind == QLatin1String("bool"))
            QCOMPARE(ini.boolean(QStringLiteral("k"), true), true);
        else
            QCOMPARE(ini.integer(QStringLiteral("k"), 7, 0, 100), 7);
        QCOMPARE(capture.lines().size(), std::size_t(1));
        // Exactly one log line at level 2, the warning level in the log tests' numbering, and the
        // same single warning kept in warnings().
        QCOMPARE(capture.lines().front().level, 2);
        QVERIFY2(capture.lines().front().text.rfind("Settings file t.ini: k = ", 0) == 0,
                 capture.lines().front().text.c_str());
        QCOMPARE(ini.warnings().size(), std::size_t(1));
    }

    void editKeepsEverythingElse()
    {
        const QByteArray before = BYTES("; hand-made\r\n[General]\r\nother=@Variant(\0\0\0Gen\0)\r\nmine=1\r\n"
                                        "=odd\r\n\r\n[window]\r\ngeometry=1,2\r\n");
        Common::IniFile ini = Common::IniFile::fromBytes(before);
        // Parsed and written back unchanged, the file must come out byte for byte: its comment,
        // CRLF endings, the line with no key and the [window] section all stay.
        QCOMPARE(ini.toBytes(), before);
        ini.setValue(QStringLiteral("mine"), 2);
        ini.setValue(QStringLiteral("added"), QStringLiteral("new"));
        QByteArray expected = before;
        expected.replace("mine=1\r\n", "mine=2\r\n");
        // Only the changed line differs. The new key goes right after the last [General] line and
        // ends with \n, not CRLF.
        expected.replace("=odd\r\n", "=odd\r\nadded=new\n");
        QCOMPARE(ini.toBytes(), expected);
    }

    void newFileLooksLikeQSettings()
    {
        Common::IniFile ini;
        ini.setValue(QStringLiteral("b"), QStringLiteral("x"));
        ini.setValue(QStringLiteral("a"), false);
        // A new file gets a [General] header, and its keys appear in the order they were set, not
        // sorted.
        QCOMPARE(ini.toBytes(), QByteArray("[General]\nb=x\na=false\n"));

        Common::IniFile sectioned = Common::IniFile::fromBytes("[window]\ngeometry=1\n");
        sectioned.setValue(QStringLiteral("a"), 1);
        // An added top-level key goes into a new [General] section placed first, with a blank line
        // before [window].
        QCOMPARE(sectioned.toBytes(), QByteArray("[General]\na=1\n\n[window]\ngeometry=1\n"));
    }

    // The last line of a file may be left open; a key added after it would
    // be swallowed into its value.
    void addedKeySurvivesAnOpenLastLine_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("unclosed quote") << QByteArray("[General]\nother=\"abc");
        QTest::newRow("trailing backslash") << QByteArray("[General]\nother=abc\\");
        QTest::newRow("open header") << QByteArray("[Gen\"eral]");
        QTest::newRow("no line end") << QByteArray("[General]\nother=abc");
        QTest::newRow("continued to the end") << QByteArray("other=ab\\\n");
    }

    void addedKeySurvivesAnOpenLastLine()
    {
        QFETCH(QByteArray, file);
        Common::IniFile ini = Common::IniFile::fromBytes(file);
        const QString before = ini.text(QStringLiteral("other"), QStringLiteral("<missing>"));
        ini.setValue(QStringLiteral("added"), QStringLiteral("yes"));
        // After writing and parsing again, the added key must be found and the old value must be
        // unchanged, so the open last line was closed before the new key.
        const Common::IniFile again = Common::IniFile::fromBytes(ini.toBytes());
        QCOMPARE(again.text(QStringLiteral("added"), QStringLiteral("<missing>")), QStringLiteral("yes"));
        QCOMPARE(again.text(QStringLiteral("other"), QStringLiteral("<missing>")), before);
    }

    void refusesWhatIsNotARegularFile()
    {
        Common::IniFile ini;
        QString why;
#ifdef Q_OS_UNIX
        const QString fifo = path("pipe.ini");
        // A FIFO is refused, with a reason saying it is not a regular file.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!Common::IniFile::read(fifo, ini, &why));
        QVERIFY(why.contains(QLatin1String("not a regular file")));
#endif
        // The temporary folder itself is refused the same way.
        QVERIFY(!Common::IniFile::read(dir.path(), ini, &why));
        QVERIFY(why.contains(QLatin1String("not a regular file")));

        // A missing file is simply empty.
        QVERIFY(Common::IniFile::read(path("absent.ini"), ini, &why));
        QCOMPARE(ini.toBytes(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
