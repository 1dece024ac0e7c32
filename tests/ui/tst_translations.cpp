/*
 * Checks that installTranslations switches the labels Qt gives its standard buttons: a box built
 * before the call still shows the English "&Yes", while boxes and button boxes built after it show
 * the Chinese labels for Yes, No, OK and Cancel. The first check only holds while no translator is
 * installed in this process.
 */
#include "translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// The interface is Chinese; after start-up's translation set-up, the buttons
// Qt labels itself must be too.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void qtOwnTextsAreChinese()
    {
        QMessageBox before(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("?"),
                           QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(before.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));

        // Installed on the running application, so it stays in effect for the rest of the process.
        installTranslations(*qApp);

        QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
