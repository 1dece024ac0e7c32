/*
 * Drives one DUT console through its child widgets, found by object name, and reads back its log
 * model. run types into the command line and presses Return, so the widget's own key handling
 * fires. controls reports six enabled states in a fixed order. disconnected, idle and running give
 * the values expected for each console state.
 */
#pragma once

#include "commandlineedit.h"
#include "kelvarondutlogmodel.h"
#include "kelvarondutwidget.h"

#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QStringList>
#include <QTest>

// Reaches into a DUT console the way a user does: by its buttons, its
// command line and the rows it shows.
class ConsoleProbe
{
public:
    explicit ConsoleProbe(KelvaronDutWidget *console) : console(console) {}

    // Every lookup relies on the console keeping these object names, since findChild returns null
    // when no child has that name.
    QPushButton *button(const char *name) const { return console->findChild<QPushButton *>(QLatin1String(name)); }
    CommandLineEdit *line() const { return console->findChild<CommandLineEdit *>(QStringLiteral("commandLine")); }
    QCheckBox *loopBox() const { return console->findChild<QCheckBox *>(QStringLiteral("loopCheckBox")); }
    QListView *view() const { return console->findChild<QListView *>(QStringLiteral("logView")); }

    void click(const char *name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Types the command and presses Return, as a user would.
    void run(const QString &command) const
    {
        line()->setFocus();
        // selectAll makes the typed text replace whatever the line held, so each run sends exactly
        // command.
        line()->selectAll();
        QTest::keyClicks(line(), command);
        QTest::keyClick(line(), Qt::Key_Return);
    }

    // The text of every row, without its time stamp.
    QStringList rows() const
    {
        QStringList out;
        KelvaronDUTLogModel *model = console->logModel();
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->rowText(i).mid(15);
        return out;
    }
    QStringList errorRows() const
    {
        QStringList out;
        KelvaronDUTLogModel *model = console->logModel();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->data(model->index(i), Qt::ForegroundRole).value<QColor>() == QColor(Qt::red))
                out << model->rowText(i).mid(15);
        return out;
    }
    int countRows(const QString &text) const { return rows().count(text); }
    bool hasRow(const QString &text) const { return rows().contains(text); }
    int countRowsContaining(const QString &part) const
    {
        int n = 0;
        for (const QString &row : rows())
            n += row.contains(part);
        return n;
    }

    // Connect, Disconnect, command line, Execute, Stop, loop box.
    QList<bool> controls() const
    {
        return {button("connectButton")->isEnabled(), button("disconnectButton")->isEnabled(), line()->isEnabled(),
                button("executeButton")->isEnabled(),  button("stopButton")->isEnabled(),       loopBox()->isEnabled()};
    }
    // Same order as controls(): only Connect is usable without a session.
    static QList<bool> disconnected() { return {true, false, false, false, false, false}; }
    // Connected and idle: everything but Connect and Stop is usable.
    static QList<bool> idle() { return {false, true, true, true, false, true}; }
    // While a command runs, only Disconnect and Stop are usable.
    static QList<bool> running() { return {false, true, false, false, true, false}; }

    KelvaronDutWidget *console;
};
