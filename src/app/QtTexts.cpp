/*
 * Loads Qt's Japanese base texts from Qt's own translations folder and installs them, with the
 * application owning the translator.
 */
#include "app/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installJapaneseQtTexts(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    // qtbase_ja holds the dialogs and buttons this program shows.
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Nothing will use it, so it need not wait for the application's end.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
