#pragma once

// The Firebird client's object interface, for the connection folder only.
// The client library is loaded at the first connect, not at start-up.

#include <firebird/Interface.h>

#include <QList>
#include <QString>

class DatabaseError;
class TextCodec;

namespace FirebirdApi {

// Throws DatabaseError when the client library cannot be loaded.
Firebird::IMaster *master();
Firebird::IUtil *util();

// A status the client's calls throw through (Firebird::FbException).
class Status
{
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *get() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// The client's text and every error code of a failed call. Names and values
// the client quotes arrive in the attachment's character set.
DatabaseError toError(const Firebird::FbException &error, const TextCodec *codec = nullptr);

// Character set numbers of the engine (RDB$CHARACTER_SET_ID).
enum CharSet : unsigned {
    CsNone = 0,
    CsOctets = 1,
    CsAscii = 2,
    CsUnicodeFss = 3,
    CsUtf8 = 4,
    CsSjis0208 = 5,
};

} // namespace FirebirdApi
