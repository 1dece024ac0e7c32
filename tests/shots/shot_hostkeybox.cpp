#include "boardconnect.h"
#include "shotregistry.h"

#include <QMessageBox>

// The box a configure or sync shows when the board answers with a new host
// key, as MessageBoxes::question draws it (No the default).
static ShotRegistration shot(QStringLiteral("kelvaron-hostkeybox"), [] {
    KnownHosts::Mismatch m;
    m.host = "192.168.1.120";
    m.port = 22;
    m.path = "config/kelvaron/known_hosts";
    m.recorded = "ssh-ed25519 SHA256:OMJO9TBksOH4JCCEZ8VeGTS4gQX98eENadjQ5C0K02E";
    m.offeredType = "ssh-ed25519";
    m.offered = "SHA256:5b2mCq0yXJ7kQmDqk8fV3wz3t0xJd3mUeJc4O3Yh1rE";
    auto *box = new QMessageBox(QMessageBox::Question, hostKeyChangedTitle(), hostKeyChangedText(m),
                                QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    return static_cast<QWidget *>(box);
});
