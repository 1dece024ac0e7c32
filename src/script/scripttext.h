#pragma once

#include <QString>
#include <QStringList>

// Filling of the numbered placeholders (%1 .. %9) of the generated texts.
namespace ScriptText {

// Replaces every %N of pattern by values[N-1] in one pass, so a value that
// itself contains "%1" is inserted literally. A % not followed by a digit
// naming a given value stays as it is.
QString fill(const char *pattern, const QStringList &values);

} // namespace ScriptText
