#pragma once

#include <QString>

// Everything a DUT console shows passes here first: the tool's own files on
// the board (anything under /usr/local/bin/zentak, any word ending in
// network_setup.sh, any absolute path ending in .sh) are shown as "***".
QString maskConsoleText(const QString &text);
