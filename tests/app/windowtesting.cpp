/*
 * Finds a KelvaronWindow's tab widget, status bar, actions and tab close buttons through Qt's
 * object tree and their visible texts, and builds SwitchConfig test values from the default
 * settings.
 */
#include "windowtesting.h"

#include "kelvaronsettings.h"
#include "kelvaronwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

QTabWidget *tabs(KelvaronWindow *w) { return w->findChild<QTabWidget *>(); }
// QMainWindow::statusBar() creates the bar when the window has none yet, so this never returns
// null.
QStatusBar *status(KelvaronWindow *w) { return static_cast<QMainWindow *>(w)->statusBar(); }

QAction *action(KelvaronWindow *w, const QString &text)
{
    for (QAction *a : w->findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

SwitchConfig bench(const QString &ip, const QString &pcIp)
{
    SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
    config.ip = ip;
    config.pc.insert(pcIp, IpEntry{});
    config.duts[2].veth.insert(QStringLiteral("192.168.10.3"), IpEntry{});
    return config;
}

QStringList tabNames(KelvaronWindow *w)
{
    QStringList names;
    for (int i = 0; i < tabs(w)->count(); ++i)
        names << tabs(w)->tabText(i);
    return names;
}

void clickClose(KelvaronWindow *w, int index)
{
    QTabBar *bar = tabs(w)->tabBar();
    auto *button = qobject_cast<QAbstractButton *>(bar->tabButton(index, QTabBar::RightSide));
    // A failing QVERIFY returns only from this helper: the test is marked failed, but the caller
    // keeps running.
    QVERIFY(button);
    button->click();
}
