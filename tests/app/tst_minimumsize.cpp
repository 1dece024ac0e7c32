/*
 * Checks at the window's minimum size that each of the six visible DUT group boxes shows its whole
 * title. The style's label rect must lie inside the box and be at least as tall and as wide as the
 * title text. No push button in the box may overlap that rect.
 */
#include "kelvaronwindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest>

// At the window's minimum size every DUT box shows its whole title: inside
// the box, as tall as its font, and covered by none of its buttons.
class TestMinimumSize : public QObject
{
    Q_OBJECT

private slots:
    void dutTitlesAreWhole()
    {
        KelvaronWindow window;
        // Turned off because the window lives on the stack and must not be deleted on close.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.rebuildTabs({SwitchConfig()});
        window.show();
        window.resize(window.minimumSize());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // resize only requests a size, so the test waits until the window really has it before
        // measuring.
        QTRY_COMPARE(window.size(), window.minimumSize());

        QList<QGroupBox *> boxes;
        for (QGroupBox *box : window.findChildren<QGroupBox *>()) {
            if (box->title().startsWith(QLatin1String("DUT")) && box->isVisible())
                boxes << box;
        }
        QCOMPARE(boxes.size(), 6);
        for (QGroupBox *box : boxes) {
            // Built from the box's own font, title and alignment, so the style computes the label
            // rect for this box.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            option.textAlignment = box->alignment();
            const QRect label =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            const QFontMetrics metrics = box->fontMetrics();
            const QByteArray what = box->title().toUtf8();
            QVERIFY2(box->rect().contains(label), what.constData());
            QVERIFY2(label.height() >= metrics.height(), what.constData());
            QVERIFY2(label.width() >= metrics.horizontalAdvance(box->title()), what.constData());
            for (QPushButton *button : box->findChildren<QPushButton *>())
                QVERIFY2(!button->geometry().intersects(label), qPrintable(box->title() + button->text()));
        }
    }
};

QTEST_MAIN(TestMinimumSize)
#include "tst_minimumsize.moc"
