#pragma once

#include <QByteArray>

#include <memory>

// The SHA-256 of bytes handed over piece by piece as they are read for
// something else (intake sends them to the database). The hashing runs on a
// thread of its own, so it overlaps with the caller's work on the same
// pieces instead of adding to it; at most a few pieces wait for it.
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void add(const char *data, qsizetype size);
    // Waits for the pieces handed over; the hash in lower-case hex.
    QByteArray hexResult();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
