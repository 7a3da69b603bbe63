#pragma once

#include <QString>

// Passwords are stored as Argon2id hash strings (libsodium, interactive
// limits) and verified in the program, never compared in the database.
namespace PasswordHash {

// A new hash string with a random salt. Throws AppError when the hash
// cannot be computed (out of memory).
QString hash(const QString &password);

// True for a stored value in the hash-string form; anything else is a
// password stored in clear by an older program.
bool isHash(const QString &stored);

enum class Match {
    No,     // wrong password
    Hashed, // matches a hash string
    Clear,  // matches a clear-text value stored by an older program: re-store it hashed
};

Match check(const QString &stored, const QString &password);

// Spends the time of one verification without a stored value, so that an
// unknown user name takes as long as a wrong password.
void verifyAgainstNothing(const QString &password);

} // namespace PasswordHash
