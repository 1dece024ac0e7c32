#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QWidget>

// Small helpers for driving the editing dialogs the way a user does.
namespace DialogTesting {

inline QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Clicks a visible button by its text; false when there is none.
inline bool click(QWidget *root, const QString &text)
{
    QPushButton *b = button(root, text);
    if (!b || !b->isVisibleTo(root) || !b->isEnabled())
        return false;
    b->click();
    return true;
}

inline QTableWidget *table(QWidget *root)
{
    return root->findChild<QTableWidget *>();
}

// Types text into a cell as the item delegate would: the item is created when
// missing and itemChanged fires.
inline void type(QTableWidget *t, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = t->item(row, column))
        item->setText(text);
    else
        t->setItem(row, column, new QTableWidgetItem(text));
}

inline QString cell(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

inline QComboBox *combo(QTableWidget *t, int row, int column)
{
    return qobject_cast<QComboBox *>(t->cellWidget(row, column));
}

inline QStringList column(QTableWidget *t, int column)
{
    QStringList out;
    for (int row = 0; row < t->rowCount(); ++row)
        out << cell(t, row, column);
    return out;
}

} // namespace DialogTesting
