#pragma once

#include "switchconfig.h"

#include <QByteArray>
#include <QString>

// What every kelvaron-cli command shares: loading a bench the way import
// does, and writing results.

// Loads FILE as import loads it (a switch configuration, or the first test
// bench of a workspace). The reader's warnings and errors go to stderr, so
// stdout carries nothing but the command's result. False when refused.
bool loadBenchFile(const QString &path, SwitchConfig &config);

// Writes the bytes to stdout unchanged; the exit status to return.
int writeResult(const QByteArray &bytes);
