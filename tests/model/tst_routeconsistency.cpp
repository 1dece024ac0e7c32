/*
 * Checks the route pruning, renaming and deletion functions against a fixed six-DUT bench built by
 * bench(). Each test edits the bench's IP lists or routes and then compares the outcome field by
 * field. pruneDutRoutes handles one DUT and reports the removed routes either into a caller's
 * string list or in a message box. pruneInvalidRoutes picks which DUTs to scan from the edited
 * list's kind and index, and merges every report into one box. renameRouteIps and
 * deleteRoutesUsingIps apply an edit of one IP kind to the matching route field, and a ModalAnswer
 * created before a call lets the test read the boxes through shown() and texts().
 */
#include "modalanswer.h"
#include "routecheck.h"
#include "routeconsistency.h"

#include <QTest>

// Registers RouteEntry so it can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(RouteEntry)

namespace {

// The arguments go in RouteEntry's brace order: host, veth, eth, product.
RouteEntry route(const QString &pc, const QString &veth, const QString &eth, const QString &product)
{
    return RouteEntry{pc, veth, eth, product};
}

// A bench whose DUT i (0-5) owns veth 192.168.10.<i+1>, eth 192.168.20.<i+1>
// and product 192.168.68.<i+1>, with host addresses 192.168.1.2 and .3; every
// DUT starts with one valid route and route-enable on.
SwitchConfig bench()
{
    SwitchConfig config;
    config.pc.insert(QStringLiteral("192.168.1.2"), IpEntry());
    config.pc.insert(QStringLiteral("192.168.1.3"), IpEntry());
    for (int i = 0; i < DUT_COUNT; ++i) {
        // duts is indexed with std::size_t, so the int loop counter is cast.
        DutConfig &dut = config.duts[static_cast<std::size_t>(i)];
        const QString n = QString::number(i + 1);
        dut.veth.insert(QStringLiteral("192.168.10.") + n, IpEntry());
        dut.eth.insert(QStringLiteral("192.168.20.") + n, IpEntry());
        dut.product.insert(QStringLiteral("192.168.68.") + n, IpEntry());
        dut.route << route(QStringLiteral("192.168.1.2"), QStringLiteral("192.168.10.") + n,
                           QStringLiteral("192.168.20.") + n, QStringLiteral("192.168.68.") + n);
        dut.isEnableRoute = true;
    }
    return config;
}

RouteEntry validRoute(int dutIndex, const QString &pc = QStringLiteral("192.168.1.2"))
{
    const QString n = QString::number(dutIndex + 1);
    return route(pc, QStringLiteral("192.168.10.") + n, QStringLiteral("192.168.20.") + n,
                 QStringLiteral("192.168.68.") + n);
}

} // namespace

// Keeping routes consistent with the IP lists after edits.
class TestRouteConsistency : public QObject
{
    Q_OBJECT

private slots:
    void pruneReasons_data()
    {
        QTest::addColumn<RouteEntry>("bad");
        QTest::addColumn<QString>("line");
        QTest::newRow("host missing") << route("192.168.1.9", "192.168.10.1", "192.168.20.1", "192.168.68.1")
                                      << "192.168.1.9->192.168.10.1->192.168.20.1->192.168.68.1 (PC IP '192.168.1.9' 不存在)";
        QTest::newRow("veth missing") << route("192.168.1.2", "192.168.10.9", "192.168.20.1", "192.168.68.1")
                                      << "192.168.1.2->192.168.10.9->192.168.20.1->192.168.68.1 (VETH IP '192.168.10.9' 不存在)";
        QTest::newRow("eth missing") << route("192.168.1.2", "192.168.10.1", "192.168.20.9", "192.168.68.1")
                                     << "192.168.1.2->192.168.10.1->192.168.20.9->192.168.68.1 (ETH IP '192.168.20.9' 不存在)";
        QTest::newRow("product missing") << route("192.168.1.2", "192.168.10.1", "192.168.20.1", "192.168.68.9")
                                         << "192.168.1.2->192.168.10.1->192.168.20.1->192.168.68.9 (产品 IP '192.168.68.9' 不存在)";
        QTest::newRow("host and product missing: host wins")
            << route("192.168.1.9", "192.168.10.1", "192.168.20.1", "192.168.68.9")
            << "192.168.1.9->192.168.10.1->192.168.20.1->192.168.68.9 (PC IP '192.168.1.9' 不存在)";
        QTest::newRow("veth of another DUT") << route("192.168.1.2", "192.168.10.2", "192.168.20.1", "192.168.68.1")
                                             << "192.168.1.2->192.168.10.2->192.168.20.1->192.168.68.1 (VETH IP '192.168.10.2' 不存在)";
        QTest::newRow("placeholder-like text") << route("10.%2.%1", "192.168.10.1", "192.168.20.1", "%3")
                                               << "10.%2.%1->192.168.10.1->192.168.20.1->%3 (PC IP '10.%2.%1' 不存在)";
    }

    // The bad route is prepended ahead of two valid ones, so the result shows that only it is
    // removed and that the survivors keep their order. The list already holds a line, which shows
    // the reason is appended rather than the list replaced. Route-enable stays on because routes
    // remain.
    void pruneReasons()
    {
        QFETCH(RouteEntry, bad);
        QFETCH(QString, line);
        SwitchConfig config = bench();
        config.duts[0].route.prepend(bad);
        config.duts[0].route << validRoute(0, QStringLiteral("192.168.1.3"));

        QStringList lines{QStringLiteral("earlier line")};
        QCOMPARE(pruneDutRoutes(0, config, false, &lines), 1);
        QCOMPARE(lines, QStringList({"earlier line", line}));
        QCOMPARE(config.duts[0].route,
                 QVector<RouteEntry>({validRoute(0), validRoute(0, QStringLiteral("192.168.1.3"))}));
        QVERIFY(config.duts[0].isEnableRoute);
    }

    void pruneClearsRouteEnableOnlyWhenLastRouteGoes()
    {
        SwitchConfig config = bench();
        config.duts[2].route << route("192.168.1.2", "192.168.10.3", "192.168.20.3", "192.168.68.99");
        config.duts[2].product.remove(QStringLiteral("192.168.68.99"));
        QCOMPARE(pruneDutRoutes(2, config, false), 1);
        QVERIFY2(config.duts[2].isEnableRoute, "one valid route is left");

        config.pc.remove(QStringLiteral("192.168.1.2"));
        QCOMPARE(pruneDutRoutes(2, config, false), 1);
        QVERIFY(config.duts[2].route.isEmpty());
        QVERIFY2(!config.duts[2].isEnableRoute, "the last route went");
    }

    // Indexes -1 and 6 fall outside DUTs 0-5; index 4 is in range, but the test clears its routes.
    void pruneOutOfRangeOrEmpty_data()
    {
        QTest::addColumn<int>("dutIndex");
        QTest::newRow("negative") << -1;
        QTest::newRow("past the last DUT") << 6;
        QTest::newRow("DUT without routes") << 4;
    }

    // The host list is emptied, so every route left would be invalid. A zero return, an unchanged
    // config and no box, even with the box flag set, show that these cases touch nothing.
    void pruneOutOfRangeOrEmpty()
    {
        QFETCH(int, dutIndex);
        SwitchConfig config = bench();
        config.pc.clear();
        config.duts[4].route.clear();
        const SwitchConfig before = config;
        ModalAnswer answer;
        QCOMPARE(pruneDutRoutes(dutIndex, config, true), 0);
        QVERIFY(config == before);
        QVERIFY(answer.shown().isEmpty());
    }

    // Two invalid routes on DUT 1 produce a single Information box. Its text is a header with the
    // count, a blank line, then one reason line per route in list order, with no DUT prefix.
    void pruneDutRoutesShowsItsOwnBox()
    {
        SwitchConfig config = bench();
        config.duts[1].route << route("192.168.1.2", "192.168.10.7", "192.168.20.2", "192.168.68.2");
        config.duts[1].route << route("192.168.1.4", "192.168.10.2", "192.168.20.2", "192.168.68.2");
        ModalAnswer answer;
        QCOMPARE(pruneDutRoutes(1, config, true), 2);
        QCOMPARE(answer.shown().size(), 1);
        QCOMPARE(answer.shown().first().title, QStringLiteral("路由表更新"));
        QCOMPARE(answer.shown().first().icon, QMessageBox::Information);
        QCOMPARE(answer.shown().first().text,
                 QStringLiteral("已删除 2 条无效路由:\n\n"
                                "192.168.1.2->192.168.10.7->192.168.20.2->192.168.68.2 (VETH IP '192.168.10.7' 不存在)\n"
                                "192.168.1.4->192.168.10.2->192.168.20.2->192.168.68.2 (PC IP '192.168.1.4' 不存在)"));
    }

    void checkForHostListScansEveryDut()
    {
        SwitchConfig config = bench();
        config.duts[3].route << validRoute(3, QStringLiteral("192.168.1.3"));
        config.pc.remove(QStringLiteral("192.168.1.2"));
        config.duts[5].product.clear();

        ModalAnswer answer;
        pruneInvalidRoutes(config, PC, -1, true);
        QCOMPARE(answer.shown().size(), 1);
        QCOMPARE(answer.shown().first().title, QStringLiteral("路由表更新"));
        QStringList lines;
        for (int i = 0; i < DUT_COUNT; ++i) {
            const QString n = QString::number(i + 1);
            lines << QStringLiteral("DUT%1: 192.168.1.2->192.168.10.%1->192.168.20.%1->192.168.68.%1 (PC IP '192.168.1.2' 不存在)")
                         .arg(n);
        }
        QCOMPARE(answer.shown().first().text,
                 QStringLiteral("已删除 6 条无效路由:\n\n") + lines.join(QLatin1Char('\n')));
        for (int i = 0; i < DUT_COUNT; ++i)
            QCOMPARE(config.duts[static_cast<std::size_t>(i)].isEnableRoute, i == 3);
        QCOMPARE(config.duts[3].route, QVector<RouteEntry>({validRoute(3, QStringLiteral("192.168.1.3"))}));
    }

    // Every kind except PC; for these kinds the index picks a single DUT.
    void checkForOtherKindsScansOneDutWithoutPrefix_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("VETH") << int(VETH);
        QTest::newRow("ETH") << int(ETH);
        QTest::newRow("PRODUCT") << int(PRODUCT);
        QTest::newRow("ROUTE") << int(ROUTE);
    }

    // DUT 0's veth list is cleared, but only DUT 3 is scanned, so DUT 0's now-invalid route
    // survives and DUT 3's route is reported without a DUT prefix. The later calls with -1 and 6
    // remove nothing and add no box: for these kinds, unlike PC, -1 does not mean every DUT.
    void checkForOtherKindsScansOneDutWithoutPrefix()
    {
        QFETCH(int, type);
        SwitchConfig config = bench();
        config.duts[0].veth.clear();
        config.duts[3].eth.clear();

        ModalAnswer answer;
        pruneInvalidRoutes(config, static_cast<KelvaronDUTType>(type), 3, true);
        QCOMPARE(answer.texts(),
                 QStringList({"已删除 1 条无效路由:\n\n"
                              "192.168.1.2->192.168.10.4->192.168.20.4->192.168.68.4 (ETH IP '192.168.20.4' 不存在)"}));
        QVERIFY(config.duts[3].route.isEmpty());
        QCOMPARE(config.duts[0].route.size(), 1);

        pruneInvalidRoutes(config, static_cast<KelvaronDUTType>(type), -1, true);
        pruneInvalidRoutes(config, static_cast<KelvaronDUTType>(type), 6, true);
        QCOMPARE(config.duts[0].route.size(), 1);
        QCOMPARE(answer.shown().size(), 1);
    }

    // With nothing invalid, neither call changes the config or shows a box. With the box flag
    // false, emptying the host list still removes every route and clears every route-enable flag,
    // silently.
    void noBoxWhenNothingRemovedOrNotAsked()
    {
        SwitchConfig config = bench();
        ModalAnswer answer;
        pruneInvalidRoutes(config, PC, -1, true);
        pruneInvalidRoutes(config, VETH, 2, true);
        QVERIFY(config == bench());

        config.pc.clear();
        pruneInvalidRoutes(config, PC, -1, false);
        for (const DutConfig &dut : config.duts)
            QVERIFY(dut.route.isEmpty() && !dut.isEnableRoute);
        QVERIFY(answer.shown().isEmpty());
    }

    void renameSwapsExchangedIps()
    {
        SwitchConfig config = bench();
        const QString a = QStringLiteral("192.168.10.1");
        const QString b = QStringLiteral("192.168.10.11");
        config.duts[0].route = {route("192.168.1.2", a, "e1", "p1"), route("192.168.1.3", b, "e2", "p2"),
                                route("192.168.1.2", "192.168.10.12", "e3", "p3")};
        renameRouteIps(config, VETH, 0, {{a, b}, {b, a}});
        QCOMPARE(config.duts[0].route.at(0).vethIP, b);
        QCOMPARE(config.duts[0].route.at(1).vethIP, a);
        QCOMPARE(config.duts[0].route.at(2).vethIP, QStringLiteral("192.168.10.12"));
        // Only the field of the kind changes.
        QCOMPARE(config.duts[0].route.at(0).pcIP, QStringLiteral("192.168.1.2"));
    }

    // PC with -1, or with an index past the last DUT, renames in every DUT; a valid index renames
    // only there; the ROUTE kind renames nothing.
    void renameScope_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dutIndex");
        QTest::addColumn<QList<int>>("changed");
        QTest::newRow("host list, every DUT") << int(PC) << -1 << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("one DUT") << int(PC) << 4 << QList<int>{4};
        QTest::newRow("index past the end means every DUT") << int(PC) << 6 << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("ROUTE kind changes nothing") << int(ROUTE) << -1 << QList<int>{};
    }

    void renameScope()
    {
        QFETCH(int, type);
        QFETCH(int, dutIndex);
        QFETCH(QList<int>, changed);
        SwitchConfig config = bench();
        renameRouteIps(config, static_cast<KelvaronDUTType>(type), dutIndex,
                       {{QStringLiteral("192.168.1.2"), QStringLiteral("192.168.1.200")}});
        for (int i = 0; i < DUT_COUNT; ++i) {
            const QString expected = changed.contains(i) ? QStringLiteral("192.168.1.200") : QStringLiteral("192.168.1.2");
            QCOMPARE(config.duts[static_cast<std::size_t>(i)].route.first().pcIP, expected);
        }
        renameRouteIps(config, PC, -1, {});
        QCOMPARE(config.duts[5].route.first().pcIP, changed.contains(5) ? QStringLiteral("192.168.1.200")
                                                                       : QStringLiteral("192.168.1.2"));
    }

    // Index 6 here removes nothing, unlike renameRouteIps, where an index past the end means every
    // DUT. The ETH row passes veth addresses to show that only the field of the given kind is
    // compared.
    void deleteScope_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dutIndex");
        QTest::addColumn<QStringList>("ips");
        QTest::addColumn<QList<int>>("hit");
        const QStringList veths{"192.168.10.1", "192.168.10.3", "192.168.10.6"};
        QTest::newRow("VETH, every DUT") << int(VETH) << -1 << veths << QList<int>{0, 2, 5};
        QTest::newRow("VETH, one DUT") << int(VETH) << 2 << veths << QList<int>{2};
        QTest::newRow("VETH, index past the end") << int(VETH) << 6 << veths << QList<int>{};
        QTest::newRow("host IP in every DUT") << int(PC) << -1 << QStringList{"192.168.1.2"}
                                              << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("kind compares its own field only") << int(ETH) << -1 << veths << QList<int>{};
        QTest::newRow("PRODUCT") << int(PRODUCT) << -1 << QStringList{"192.168.68.4"} << QList<int>{3};
        QTest::newRow("ROUTE kind") << int(ROUTE) << -1 << QStringList{"192.168.1.2"} << QList<int>{};
        QTest::newRow("empty set") << int(PC) << -1 << QStringList{} << QList<int>{};
    }

    void deleteScope()
    {
        QFETCH(int, type);
        QFETCH(int, dutIndex);
        QFETCH(QStringList, ips);
        QFETCH(QList<int>, hit);
        SwitchConfig config = bench();
        // A second route per DUT through the other host address shows that
        // survivors keep their order.
        for (int i = 0; i < DUT_COUNT; ++i)
            config.duts[static_cast<std::size_t>(i)].route << validRoute(i, QStringLiteral("192.168.1.3"));
        // An empty set matches no route.
        const QSet<QString> set(ips.begin(), ips.end());
        deleteRoutesUsingIps(config, static_cast<KelvaronDUTType>(type), dutIndex, set);
        for (int i = 0; i < DUT_COUNT; ++i) {
            const QVector<RouteEntry> &routes = config.duts[static_cast<std::size_t>(i)].route;
            if (hit.contains(i) && type == PC)
                QCOMPARE(routes, QVector<RouteEntry>({validRoute(i, QStringLiteral("192.168.1.3"))}));
            else if (hit.contains(i))
                QVERIFY(routes.isEmpty());
            else
                QCOMPARE(routes, QVector<RouteEntry>({validRoute(i), validRoute(i, QStringLiteral("192.168.1.3"))}));
        }
    }
};

// QTEST_MAIN is used rather than the GUI-less variant, so the code under test can show message
// boxes.
QTEST_MAIN(TestRouteConsistency)
#include "tst_routeconsistency.moc"
