#pragma once

class Session;

// "文書登録": takes a chosen file into the database as a new document and
// opens the registration window on it.
void registerDocument(Session &session);
