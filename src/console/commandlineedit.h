#pragma once

#include <QLineEdit>

// The command line of a DUT console: Return and Enter emit enterPressed and
// go no further (so no default button of a dialog around it fires); every
// other key edits as usual.
class CommandLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CommandLineEdit(QWidget *parent = nullptr);

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
