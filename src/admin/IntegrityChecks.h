#pragma once

#include "admin/CheckCommand.h"

#include <QList>

class Connection;

namespace Admin {

// What check finds in the rows themselves, each with its count and how to
// repair it: keyword rows and content entries of documents that are gone,
// documents without their file, inactive or missing indexes, and a
// database left unfinished by a migration that was cut off.
QList<Finding> integrityFindings(Connection &connection);

// The row a migration keeps in FUMIKURA_PROPERTIES until its proof passed.
extern const char *const kMigrationProperty;

} // namespace Admin
