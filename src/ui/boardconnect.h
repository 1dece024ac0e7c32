#pragma once

#include "knownhosts.h"

#include <QString>

class QWidget;
class SSHHelper;

// Connects helper to a board the way every part of the tool should: when the
// board shows a host key other than the one recorded in our known_hosts file
// (a replaced or re-flashed board, or someone in its place), the user is told
// so, instead of reading of a cable problem, and may trust the new key.
//
// Contract:
// - GUI thread. Blocks for each connection attempt (up to timeoutMs) and
//   while the box is open.
// - Changed host key: a question box through MessageBoxes, parent parent,
//   titled "交换机身份已改变", naming host:port, the recorded and the offered
//   SHA-256 fingerprints and the known_hosts file; No is the default.
//   No: the file is left as it is, *hostKeyDeclined is set, false.
//   Yes: the recorded keys of host:port are replaced, in one atomic write,
//   by exactly the key shown, and the connection is tried again (a board
//   that then shows yet another key is asked about again).
//   The password is never sent to a board whose key the user has not
//   accepted: the key is checked right after the key exchange.
// - Any other failure: false, no box; the caller reports it in its own
//   words (helper.lastConnectResult() says what happened).
// - Already connected: true at once (SSHHelper::connectToHost).
bool connectToBoard(SSHHelper &helper, QWidget *parent, const QString &host, int port, const QString &user,
                    const QString &password, int timeoutMs, bool *hostKeyDeclined = nullptr);

// Title and text of the question about a changed host key.
QString hostKeyChangedTitle();
QString hostKeyChangedText(const KnownHosts::Mismatch &mismatch);
