/*
 * Makes and checks password hash strings with libsodium. A check first looks at the stored value's
 * prefix: a hash string goes to libsodium, anything else is compared as clear text, and the result
 * tells the caller which way it matched. Both hashing and verifying initialise the library first
 * and hold the password's UTF-8 bytes in a wrapper that wipes them on every exit, exceptions
 * included.
 */
#include "data/users/PasswordHash.h"

#include "core/AppError.h"

#include <QByteArray>

#include <algorithm>

#include <sodium.h>

namespace PasswordHash {

namespace {

// Can be called before every use: sodium_init returns 1, not an error, when the library is already
// initialised.
void initSodium()
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("暗号ライブラリを初期化できません"));
}

// Clears the UTF-8 copy of a password when it goes out of scope.
class SecretBytes
{
public:
    explicit SecretBytes(const QString &text)
        : m_bytes(text.toUtf8())
    {
    }
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    // A copy would share the buffer, and the non-const data() in the destructor would then detach
    // and wipe a duplicate instead.
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

const QString &dummyHash()
{
    // Computed at the first call and kept for the life of the process; if hash throws, the next
    // call tries again.
    static const QString value = hash(QStringLiteral("fumikura-no-such-user"));
    return value;
}

} // namespace

QString hash(const QString &password)
{
    initSodium();
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw AppError(QStringLiteral("パスワードを暗号化できません (メモリ不足)"));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    // Both Argon2 variants libsodium verifies.
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

Match check(const QString &stored, const QString &password)
{
    // An empty stored value matches nothing, not even an empty password.
    if (!isHash(stored))
        return !stored.isEmpty() && stored == password ? Match::Clear : Match::No;
    initSodium();
    const QByteArray str = stored.toLatin1();
    // The limit counts the terminating zero: of 128 bytes, at most 127 are text, and the
    // zero-filled buffer ends the string.
    if (size_t(str.size()) >= crypto_pwhash_STRBYTES)
        return Match::No;
    char buffer[crypto_pwhash_STRBYTES] = {};
    std::copy(str.cbegin(), str.cend(), buffer);
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(buffer, secret.data(), secret.size()) == 0 ? Match::Hashed : Match::No;
}

void verifyAgainstNothing(const QString &password)
{
    check(dummyHash(), password);
}

} // namespace PasswordHash
