#pragma once

class QCoreApplication;

// Installs the interface translations on app: ours for the first of the
// system's UI languages we have one for, and beside it Qt's own texts
// (Yes/No/OK/Cancel in standard boxes and buttons) in the language the
// interface then speaks: that language, or Chinese, the language the texts
// are written in. The translators belong to app. A missing Qt translation
// leaves Qt's texts in English and is logged.
void installTranslations(QCoreApplication &app);
