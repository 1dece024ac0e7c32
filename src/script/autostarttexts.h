#pragma once

#include <QString>

// The boot-time files that make a board rerun its network setup script.

// /etc/rc.local: runs scriptPath (by its own #! line) if it is there.
QString buildRcLocal(const QString &scriptPath);

// /etc/systemd/system/rc-local.service: runs /etc/rc.local once at boot.
QString buildRcLocalUnit();
