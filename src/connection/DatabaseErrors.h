#pragma once

class DatabaseError;

// What a database error means, decided by the client's error codes.
namespace DatabaseErrors {
// The attachment is gone: the server stopped, the network failed.
bool isLostAttachment(const DatabaseError &error);
// A unique or primary key refused the row.
bool isUniqueKeyViolation(const DatabaseError &error);
// Another attachment changed the same row after this transaction began.
bool isUpdateConflict(const DatabaseError &error);
}
