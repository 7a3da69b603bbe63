#pragma once

#include <QByteArray>
#include <QString>

class Connection;

// Stores a document row as intake does (file bytes, name, text block) and
// returns its number; for content tests that need documents to index.
int storeDocument(Connection &connection, const QByteArray &bytes, const QString &fileName,
                  const QString &textBlock = QString());
