#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box the tool shows goes through here, so the boxes look
// alike and tests can answer them. Each call is modal and returns when the
// user has answered.
namespace MessageBoxes {

void critical(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);
void information(QWidget *parent, const QString &title, const QString &text);
// Yes/No question; true only for Yes. No is the default button unless the
// caller names Yes, so Return never confirms a destructive action by accident.
bool question(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButton defaultButton = QMessageBox::No);

} // namespace MessageBoxes
