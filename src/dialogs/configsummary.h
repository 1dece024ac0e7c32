#pragma once

#include "kelvarondutype.h"
#include "switchconfig.h"

#include <QString>

// The rich-text tool tip of one list button of a test-bench tab: a title and
// one line per entry of the list behind the button. dutIndex is ignored for
// the host list; for the DUT lists it must be 0..DUT_COUNT-1. An unknown
// kind or a DUT index out of range gives an empty string.
QString configSummaryHtml(int dutIndex, const SwitchConfig &config, KelvaronDUTType type);
