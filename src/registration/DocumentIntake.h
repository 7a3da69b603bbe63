#pragma once

#include <QString>

#include <optional>

class Session;

// "文書登録": takes a chosen file into the database as a new document and
// opens the registration window on it.
void registerDocument(Session &session);

// The same for a file the program made itself (a scan) in a work folder
// that is removed afterwards: stored and opened in the registration window
// as a chosen file is, but recorded under its name alone (ADDRESS_OF_FILE,
// the window's file field), never under that folder. knownText, when given,
// is the file's text for content search, stored as it is instead of being
// extracted again.
void registerMadeFile(Session &session, const QString &path, const std::optional<QString> &knownText = std::nullopt);
