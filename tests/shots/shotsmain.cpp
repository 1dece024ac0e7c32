/*
 * Runs each registered shot, or only those named on the command line: builds its widget, shows it,
 * pumps events for a while, grabs it into OUTDIR/<name>.png and prints the path. A shot that
 * builds nothing or cannot be saved counts as a failure, and the exit status is 1 if any failed, 2
 * without arguments.
 */
#include "shotregistry.h"
#include "translations.h"
#include "uiutils.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QThread>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <memory>

// kelvaron_shots OUTDIR [NAME...]: writes OUTDIR/<name>.png for every
// registered shot (or only the named ones) and prints each path.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Font and translations are set before any shot builds its widget, so every picture uses them.
    QApplication::setFont(Common::UiUtils::getChineseFont(QString()));
    installTranslations(app);
    // mid(1) drops the program name; the first remaining argument is OUTDIR and the rest are shot
    // names.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: kelvaron_shots OUTDIR [NAME...]\n");
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kelvaron_shots: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const QStringList wanted = args.mid(1);
    int failures = 0;
    QTextStream stdoutStream(stdout);
    for (const Shot &shot : registeredShots()) {
        // An empty name list selects every shot; a name that matches no shot produces nothing and
        // no error.
        if (!wanted.isEmpty() && !wanted.contains(shot.name))
            continue;
        // unique_ptr deletes the widget at the end of each pass, before the next shot is built.
        std::unique_ptr<QWidget> widget(shot.build());
        if (!widget) {
            std::fprintf(stderr, "kelvaron_shots: %s built nothing\n", qPrintable(shot.name));
            ++failures;
            continue;
        }
        widget->show();
        // Let layouts settle and queued updates (timers of 100/500 ms) run.
        for (int i = 0; i < 12; ++i) {
            // Each of the 12 rounds sleeps 50 ms, so at least 600 ms pass, longer than the 500 ms
            // timers.
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
        }
        const QString path = out.filePath(shot.name + QStringLiteral(".png"));
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "kelvaron_shots: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        stdoutStream << path << Qt::endl;
    }
    return failures == 0 ? 0 : 1;
}
