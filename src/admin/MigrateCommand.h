#pragma once

class Console;

namespace Admin {

struct Credentials;
struct Location;

// Copies a document database of any supported form into a new UTF8
// database made from schema.sql, then verifies row counts and the SHA-256
// of every stored file on both sides. Reads SOURCE in a read-only
// transaction; refuses an existing TARGET; a target that fails is dropped.
// Returns the exit status.
int migrateDatabase(const Location &source, const Location &target, const Credentials &credentials, Console &console);

} // namespace Admin
