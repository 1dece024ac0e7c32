/*
 * Checks that configSummaryHtml renders each list of a switch configuration as exactly the HTML
 * that Common::UiUtils::formatToHtml builds from the expected title and lines, and it also checks
 * formatToHtml on its own. The expected lines are built with pad and indent, so the column widths
 * and the wrapping div are written down in one place. sampleConfig fills the host list and every
 * list of DUT 1 and leaves the other DUTs at their defaults. Data rows marked empty expect an
 * empty string for a bad kind or DUT index.
 */
#include "configsummary.h"
#include "uiutils.h"

#include <QTextDocument>
#include <QtTest>

// Needed so that SwitchConfig can serve as a QTest data column.
Q_DECLARE_METATYPE(SwitchConfig)

namespace {

// Appends spaces up to the given width and never cuts the text. The long-value row writes its
// expected line without pad, so it does not depend on a width smaller than the text.
QString pad(const QString &text, int width)
{
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString indent(const QString &content)
{
    return QStringLiteral("<div class='indent'>") + content + QStringLiteral("</div>");
}

SwitchConfig sampleConfig()
{
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.1.120");
    c.pc.insert(QStringLiteral("192.168.1.2"), IpEntry{});
    c.pc.insert(QStringLiteral("192.168.1.10"), IpEntry{});
    DutConfig &dut = c.duts[1];
    IpEntry tagged;
    tagged.vlanID = 100;
    tagged.subnetSize = 16;
    dut.veth.insert(QStringLiteral("192.168.10.2"), tagged);
    dut.veth.insert(QStringLiteral("192.168.10.10"), IpEntry{});
    dut.eth.insert(QStringLiteral("192.168.20.2"), IpEntry{});
    dut.product.insert(QStringLiteral("192.168.68.9"), IpEntry{});
    dut.product.insert(QStringLiteral("192.168.68.10"), IpEntry{});
    dut.route.append({QStringLiteral("192.168.1.2"), QStringLiteral("192.168.10.2"),
                      QStringLiteral("192.168.20.2"), QStringLiteral("192.168.68.9")});
    dut.isEnableRoute = true;
    return c;
}

} // namespace

class TestConfigSummary : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void hostSummaryIgnoresDutIndex();
    void documentPutsTitleFirstAndDefinesClasses();
};

void TestConfigSummary::summary_data()
{
    QTest::addColumn<SwitchConfig>("config");
    QTest::addColumn<int>("dutIndex");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("empty");

    const SwitchConfig sample = sampleConfig();
    const SwitchConfig blank;
    // The header pads its columns to 15 and 20 after "<b>" and five spaces, while the data rows
    // pad both columns to 20. With the separator space this gives, for example, 20 + 1 + 20
    // characters per data row.
    const QString vlanHeader = indent(QStringLiteral("<b>     ") + pad(QStringLiteral("IP"), 15) + ' '
                                      + pad(QStringLiteral("VLAN ID"), 20) + QStringLiteral("</b>"));

    // The host list is global, so the row uses -1 as the DUT index.
    QTest::newRow("host list in key order")
        << sample << -1 << int(PC) << QStringLiteral("配置主机IP")
        << QStringList{indent("192.168.1.10"), indent("192.168.1.2")} << false;
    QTest::newRow("empty host list")
        << blank << -1 << int(PC) << QStringLiteral("配置主机IP") << QStringList{} << false;
    QTest::newRow("veth with header and padded columns")
        << sample << 1 << int(VETH) << QStringLiteral("配置交换机虚拟网卡IP")
        << QStringList{vlanHeader,
                       indent(pad("192.168.10.10", 20) + ' ' + pad("0", 20)),
                       indent(pad("192.168.10.2", 20) + ' ' + pad("100", 20))}
        << false;
    // DUT 0 has no entries, so the result is the title alone, with no column header.
    QTest::newRow("empty veth list is the title alone")
        << sample << 0 << int(VETH) << QStringLiteral("配置交换机虚拟网卡IP") << QStringList{} << false;
    QTest::newRow("eth")
        << sample << 1 << int(ETH) << QStringLiteral("配置交换机物理网卡IP")
        << QStringList{vlanHeader, indent(pad("192.168.20.2", 20) + ' ' + pad("0", 20))} << false;
    // Index 5 is still in range, while 6 counts as past the end further down.
    QTest::newRow("empty eth list is the title alone")
        << sample << 5 << int(ETH) << QStringLiteral("配置交换机物理网卡IP") << QStringList{} << false;
    QTest::newRow("product")
        << sample << 1 << int(PRODUCT) << QStringLiteral("配置产品")
        << QStringList{indent("192.168.68.10"), indent("192.168.68.9")} << false;
    // The enabled flag comes first, then a header with four columns of width 15, then one row per
    // route with its four addresses.
    QTest::newRow("routes enabled with header")
        << sample << 1 << int(ROUTE) << QStringLiteral("配置路由")
        << QStringList{
               QStringLiteral("<div class='indent'><b>路由是否启用：<span class='highlight'>是</b></span></div>"),
               indent(QStringLiteral("<b>      ") + pad("主机", 15) + ' ' + pad("VETH", 15) + ' '
                      + pad("ETH", 15) + ' ' + pad("产品", 15) + QStringLiteral("</b>")),
               indent(pad("192.168.1.2", 15) + ' ' + pad("192.168.10.2", 15) + ' '
                      + pad("192.168.20.2", 15) + ' ' + pad("192.168.68.9", 15))}
        << false;
    // DUT 2 keeps its defaults. It shows the disabled flag and no header, because it has no
    // routes.
    QTest::newRow("no routes, disabled")
        << sample << 2 << int(ROUTE) << QStringLiteral("配置路由")
        << QStringList{QStringLiteral(
               "<div class='indent'><b>路由是否启用：<span class='highlight'>否</b></span></div>")}
        << false;

    // When routing is enabled but there are no routes, only the flag line is shown, without a
    // header.
    SwitchConfig enabledNoRoutes;
    enabledNoRoutes.duts[0].isEnableRoute = true;
    QTest::newRow("no routes, enabled")
        << enabledNoRoutes << 0 << int(ROUTE) << QStringLiteral("配置路由")
        << QStringList{QStringLiteral(
               "<div class='indent'><b>路由是否启用：<span class='highlight'>是</b></span></div>")}
        << false;

    SwitchConfig longValue;
    longValue.duts[0].veth.insert(QStringLiteral("192.168.100.100-too-long"), IpEntry{});
    QTest::newRow("longer value is not cut")
        << longValue << 0 << int(VETH) << QStringLiteral("配置交换机虚拟网卡IP")
        << QStringList{vlanHeader, indent("192.168.100.100-too-long " + pad("0", 20))} << false;

    SwitchConfig markup;
    markup.pc.insert(QStringLiteral("<b>x</b>"), IpEntry{});
    // Keys are HTML-escaped, so markup inside a key cannot change the summary.
    QTest::newRow("markup in a key is shown as text")
        << markup << -1 << int(PC) << QStringLiteral("配置主机IP")
        << QStringList{indent("&lt;b&gt;x&lt;/b&gt;")} << false;

    // Kinds outside the enum and negative or out-of-range DUT indices give an empty string, not
    // just a title.
    QTest::newRow("unknown kind") << sample << 0 << 5 << QString() << QStringList{} << true;
    QTest::newRow("negative kind") << sample << 0 << -1 << QString() << QStringList{} << true;
    QTest::newRow("DUT index past the end") << sample << 6 << int(VETH) << QString() << QStringList{} << true;
    QTest::newRow("negative DUT index for a DUT list")
        << sample << -1 << int(PRODUCT) << QString() << QStringList{} << true;
}

void TestConfigSummary::summary()
{
    QFETCH(SwitchConfig, config);
    QFETCH(int, dutIndex);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QFETCH(bool, empty);

    // The kind is stored as an int and cast here, so that invalid enum values can be passed in.
    const QString html = configSummaryHtml(dutIndex, config, static_cast<KelvaronDUTType>(kind));
    if (empty) {
        QVERIFY(html.isEmpty());
        return;
    }
    // Comparing against formatToHtml pins down the title and lines without repeating the document
    // wrapper.
    QCOMPARE(html, Common::UiUtils::formatToHtml(title, lines));
}

// The contains check makes sure the reference is not empty. After that, every DUT index must give
// the same host summary as -1.
void TestConfigSummary::hostSummaryIgnoresDutIndex()
{
    const SwitchConfig c = sampleConfig();
    const QString reference = configSummaryHtml(-1, c, PC);
    QVERIFY(reference.contains(QStringLiteral("192.168.1.10")));
    for (int i = 0; i < DUT_COUNT; ++i)
        QCOMPARE(configSummaryHtml(i, c, PC), reference);
}

void TestConfigSummary::documentPutsTitleFirstAndDefinesClasses()
{
    const QString html = Common::UiUtils::formatToHtml(QStringLiteral("标题 <1>"),
                                                       {QStringLiteral("<p>a</p>"), QStringLiteral("<p>b</p>")});
    QVERIFY(html.contains(QStringLiteral(".indent")));
    QVERIFY(html.contains(QStringLiteral(".highlight")));
    const int title = html.indexOf(QStringLiteral("标题 &lt;1&gt;"));
    const int a = html.indexOf(QStringLiteral("<p>a</p>"));
    const int b = html.indexOf(QStringLiteral("<p>b</p>"));
    QVERIFY(title >= 0);
    QVERIFY(title < a);
    QVERIFY(a < b);
    QVERIFY(Qt::mightBeRichText(html));
}

// GUILESS is enough here, because only strings and a QTextDocument check are used.
QTEST_GUILESS_MAIN(TestConfigSummary)
#include "tst_configsummary.moc"
