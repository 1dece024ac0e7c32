#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QStatusBar;
class QWidget;

// Look-and-feel helpers shared by the windows and dialogs of the tool.
// GUI thread only.
namespace Common {
namespace UiUtils {

// Style sheet for the test-bench tab widget.
QString getTabStyle();

// Shows text as a permanent label at the right end of the status bar; a
// second call replaces the text instead of adding another label.
void setStatusBarVersionInfo(QStatusBar *statusBar, const QString &text);

// The application font. An empty family picks the first installed font of
// the platform's usual Chinese user-interface families, so Chinese labels
// render evenly; without any of them the current application font is kept.
QFont getChineseFont(const QString &family);

// One rich-text document: title first, then the fragments in order. The
// document defines the classes the fragments use: "indent" (an indented
// block keeping its spaces, so padded columns line up) and "highlight".
QString formatToHtml(const QString &title, const QStringList &fragments);

// Modal one-line input. masked hides the typed text. Returns the text, or an
// empty string when the user cancels.
QString getInputText(QWidget *parent, const QString &title, const QString &label,
                     const QString &initial, bool masked);

// The tool has no update server: this only records that no check was made
// and returns false (no update found).
bool checkForUpdates(bool silent);

} // namespace UiUtils
} // namespace Common
