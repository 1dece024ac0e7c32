/*
 * Helpers that build a tab style sheet, fonts, rich-text documents and a modal input dialog, and
 * that put a label on a status bar. None of them keeps state of its own. The status-bar label is
 * found again by its object name, so the bar itself holds it.
 */
#include "uiutils.h"

#include "klog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace Common {
namespace UiUtils {

namespace {

const char *const kVersionLabelName = "statusBarVersionLabel";

} // namespace

QString getTabStyle()
{
    return QStringLiteral(
        "QTabWidget::pane { border: 1px solid #c5cbd3; border-radius: 3px; top: -1px; background: #ffffff; }"
        "QTabBar::tab { background: #eef1f5; color: #37474f; border: 1px solid #c5cbd3;"
        " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
        " min-width: 88px; padding: 5px 10px; margin-right: 2px; }"
        "QTabBar::tab:selected { background: #ffffff; color: #1565c0; font-weight: bold;"
        " border-top: 2px solid #1e6fd9; }"
        "QTabBar::tab:hover:!selected { background: #e3ecf9; }");
}

void setStatusBarVersionInfo(QStatusBar *statusBar, const QString &text)
{
    if (!statusBar)
        return;
    // Looking the label up by object name lets a repeated call reuse the label made by the first
    // call.
    auto *label = statusBar->findChild<QLabel *>(QLatin1String(kVersionLabelName));
    if (!label) {
        label = new QLabel(statusBar);
        label->setObjectName(QLatin1String(kVersionLabelName));
        label->setStyleSheet(QStringLiteral("color: #607d8b; padding: 0 6px;"));
        // Permanent widgets sit at the right end of the bar, and temporary status messages do not
        // cover them.
        statusBar->addPermanentWidget(label);
    }
    label->setText(text);
}

QFont getChineseFont(const QString &family)
{
    QFont font = QApplication::font();
    // A named family is applied as given: it is not checked against the installed fonts and the
    // size is not raised.
    if (!family.isEmpty()) {
        font.setFamily(family);
        return font;
    }
    static const char *const candidates[] = {
        "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC",
        "WenQuanYi Micro Hei", "Noto Sans SC", "SimHei",
    };
    const QStringList installed = QFontDatabase().families();
    // Candidates are tried in their listed order and matched without regard to case. The first
    // installed one wins, and its size is raised to at least 9 points, so an 8-point default
    // becomes 9.
    for (const char *candidate : candidates) {
        const QString name = QString::fromLatin1(candidate);
        if (installed.contains(name, Qt::CaseInsensitive)) {
            font.setFamily(name);
            if (font.pointSizeF() < 9.0)
                font.setPointSizeF(9.0);
            return font;
        }
    }
    return font;
}

QString formatToHtml(const QString &title, const QStringList &fragments)
{
    QString html = QStringLiteral(
        "<html><head><style>"
        ".title { font-weight: bold; color: #1565c0; margin-bottom: 4px; }"
        ".indent { margin-left: 12px; white-space: pre; font-family: 'Consolas', 'DejaVu Sans Mono', 'Noto Sans Mono CJK SC', monospace; }"
        ".highlight { color: #c62828; }"
        "</style></head><body>");
    // Only the title is escaped here. The fragments are inserted as raw HTML, so each caller must
    // escape its own text.
    html += QStringLiteral("<div class='title'>") + title.toHtmlEscaped() + QStringLiteral("</div>");
    for (const QString &fragment : fragments)
        html += fragment;
    html += QStringLiteral("</body></html>");
    return html;
}

QString getInputText(QWidget *parent, const QString &title, const QString &label,
                     const QString &initial, bool masked)
{
    QInputDialog dialog(parent);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.adjustSize();
    // A rejected dialog returns an empty string, the same value as accepting an empty field.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

bool checkForUpdates(bool silent)
{
    // Logs the silent flag, so the skipped check appears in the log whichever way it was asked
    // for.
    klog::info("Update check skipped: no update server is configured (silent: {})", silent);
    return false;
}

} // namespace UiUtils
} // namespace Common
