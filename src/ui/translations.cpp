/*
 * Loads our compiled-in translation for the first system UI language that has one. Then it loads
 * Qt's qtbase translation for that language, or for zh_CN when none of ours matched. Each loaded
 * translator is parented to app, so it lives as long as the application.
 */
#include "translations.h"

#include "klog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

bool install(QCoreApplication &app, const QString &file, const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    // A translator that fails to load is freed by the unique_ptr; only a loaded one is handed over
    // to app.
    if (!translator->load(file, folder))
        return false;
    translator->setParent(&app);
    app.installTranslator(translator.release());
    return true;
}

// Ours are compiled in; returns the language loaded, or an empty string.
QString installOwn(QCoreApplication &app)
{
    for (const QString &language : QLocale::system().uiLanguages()) {
        const QString name = QLocale(language).name();
        // The resource path is already complete, so no folder is given. For example, the system
        // language zh-CN gives the name zh_CN and the path :/i18n/Kelvaron_zh_CN.
        if (install(app, QStringLiteral(":/i18n/Kelvaron_") + name, QString()))
            return name;
    }
    return QString();
}

// Qt's own come with Qt (Debian: qttranslations5-l10n); a Windows
// deployment carries them in a "translations" folder beside the program.
void installQt(QCoreApplication &app, const QString &language)
{
    const QString file = QStringLiteral("qtbase_") + language;
    const QStringList folders{QLibraryInfo::location(QLibraryInfo::TranslationsPath),
                              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    // The first folder that holds the file wins, and the later folders are not tried.
    for (const QString &folder : folders) {
        if (install(app, file, folder))
            return;
    }
    klog::warning("Qt's own {} texts were not found (looked in {}); standard buttons stay in English",
                  klog::text(language), klog::text(folders.join(QStringLiteral(", "))));
}

} // namespace

void installTranslations(QCoreApplication &app)
{
    const QString own = installOwn(app);
    installQt(app, own.isEmpty() ? QStringLiteral("zh_CN") : own);
}
