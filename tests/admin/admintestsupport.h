#pragma once

#include <QString>

#include <memory>

class QPushButton;
class QWidget;

namespace AdminTest {

QPushButton *button(QWidget *root, const char *objectName);
// Answers the next input dialog with typed (OK), or Cancel when cancel is
// set. seen() tells whether one was shown.
class InputAnswer
{
public:
    InputAnswer(const QString &typed, bool cancel);
    ~InputAnswer();
    bool seen() const;
    QString label() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace AdminTest
