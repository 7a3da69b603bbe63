#pragma once

class QCoreApplication;

// Qt's own texts (file, font and message dialogs, standard buttons, "File
// not found.") in Japanese, like the rest of the program, whatever the
// session's locale. Debian ships them in qt6-translations-l10n. Returns
// false when they are not installed; the texts then stay English.
bool installJapaneseQtTexts(QCoreApplication &app);
