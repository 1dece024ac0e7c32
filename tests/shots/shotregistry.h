#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// The pictures that scripts/screenshot.sh takes of single dialogs and panes.
// Each picture lives in its own shot_*.cpp, which registers a function that
// builds the widget with realistic content (shown, not exec'd) and returns it;
// the program waits for it to paint, grabs it into <name>.png and closes it.
//
//   static ShotRegistration shot("kelvaron-ipdialog", [] { ...; return dialog; });
struct Shot {
    QString name;
    std::function<QWidget *()> build;
};

std::vector<Shot> &registeredShots();

struct ShotRegistration {
    ShotRegistration(const QString &name, std::function<QWidget *()> build);
};
