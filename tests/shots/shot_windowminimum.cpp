#include "kelvaronwindow.h"
#include "shotregistry.h"

// The main window at its minimum size, two benches open: every DUT box title
// must still be whole.
static ShotRegistration shot(QStringLiteral("kelvaron-window-minimum"), [] {
    auto *window = new KelvaronWindow;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    SwitchConfig second;
    second.ip = QStringLiteral("192.168.1.121");
    window->rebuildTabs({SwitchConfig(), second});
    window->resize(window->minimumSize());
    return static_cast<QWidget *>(window);
});
