/*
 * Produces the fixed texts of the two boot files as strings and writes nothing itself.
 */
#include "autostarttexts.h"

#include "scripttext.h"

// Every %1 becomes scriptPath, unquoted, and the script is run directly, so it must be executable;
// the final exit 0 means rc.local reports success even when the script failed.
QString buildRcLocal(const QString &scriptPath)
{
    return ScriptText::fill("#!/bin/sh\n\n"
                            "# Autostart script for network configuration.\n"
                            "if [ -f %1 ]; then\n"
                            "    echo \"Executing network configuration script...\"\n"
                            "    %1\n"
                            "    echo \"Network configuration loaded successfully.\"\n"
                            "else\n"
                            "    echo \"Network configuration script not found: %1\"\n"
                            "fi\n\n"
                            "exit 0\n",
                            {scriptPath});
}

// RemainAfterExit keeps the oneshot unit active after rc.local ends, and TimeoutSec=0 removes the
// start time limit.
QString buildRcLocalUnit()
{
    return QStringLiteral("[Unit]\n"
                          "Description=RC Local startup script\n"
                          "After=network.target\n\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=/etc/rc.local\n"
                          "TimeoutSec=0\n"
                          "StandardOutput=journal+console\n"
                          "RemainAfterExit=yes\n\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n");
}
