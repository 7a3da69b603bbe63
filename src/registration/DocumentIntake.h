#pragma once

#include <QString>

#include <optional>

class Session;

// "文書登録": takes a chosen file into the database as a new document and
// opens the registration window on it.
void registerDocument(Session &session);

// The same for a file the program made itself (a scan): stored and opened
// in the registration window as a chosen file is. knownText, when given, is
// the file's text for content search, stored as it is instead of being
// extracted again.
void registerFile(Session &session, const QString &path, const std::optional<QString> &knownText = std::nullopt);
