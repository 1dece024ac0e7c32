#pragma once

#include <QString>

class QWidget;

// Every message box the tool shows goes through here, so the boxes look
// alike and tests can answer them. Each call is modal and returns when the
// user has answered.
namespace MessageBoxes {

void critical(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);
void information(QWidget *parent, const QString &title, const QString &text);
// Yes/No question; true only for Yes.
bool question(QWidget *parent, const QString &title, const QString &text);

} // namespace MessageBoxes
