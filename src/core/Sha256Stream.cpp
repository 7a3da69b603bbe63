/*
 * Hashes on a worker thread fed through a bounded queue. The caller adds pieces in order, then
 * asks once for the result, which ends the worker and finalises the hash; no piece may be added
 * after that. The lock guards the queue and the finished flag, while the hash context belongs to
 * the worker until it is joined.
 */
#include "core/Sha256Stream.h"

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Pieces waiting for the hash at most (of 64 KB each at intake).
constexpr std::size_t kWaiting = 32;
} // namespace

struct Sha256Stream::Private
{
    // OpenSSL's: more than twice libsodium's speed here, so the hash keeps
    // up with the database taking the file in.
    EVP_MD_CTX *hash = EVP_MD_CTX_new();
    std::mutex lock;
    // Serves both directions: the worker waits for a piece, the caller for room.
    std::condition_variable changed;
    std::deque<QByteArray> pieces;
    bool finished = false;
    std::thread worker;

    void run()
    {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [this] { return finished || !pieces.empty(); });
                // Empty here means finished as well, so pieces still queued at the end are hashed
                // before the worker returns.
                if (pieces.empty())
                    return;
                piece = std::move(pieces.front());
                pieces.pop_front();
            }
            changed.notify_all();
            EVP_DigestUpdate(hash, piece.constData(), std::size_t(piece.size()));
        }
    }

    // Runs again in the destructor after hexResult; the joinable check makes the second call
    // harmless.
    void finish()
    {
        {
            std::lock_guard guard(lock);
            finished = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

Sha256Stream::Sha256Stream()
    : d(std::make_unique<Private>())
{
    EVP_DigestInit_ex(d->hash, EVP_sha256(), nullptr);
    d->worker = std::thread([this] { d->run(); });
}

Sha256Stream::~Sha256Stream()
{
    d->finish();
    EVP_MD_CTX_free(d->hash);
}

void Sha256Stream::add(const char *data, qsizetype size)
{
    // Copied, so the caller may reuse its buffer at once.
    QByteArray piece(data, size);
    std::unique_lock guard(d->lock);
    // With 32 pieces waiting the caller blocks until the worker takes one, which bounds the memory
    // used.
    d->changed.wait(guard, [this] { return d->pieces.size() < kWaiting; });
    d->pieces.push_back(std::move(piece));
    guard.unlock();
    d->changed.notify_all();
}

QByteArray Sha256Stream::hexResult()
{
    d->finish();
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(d->hash, reinterpret_cast<unsigned char *>(digest.data()), &size);
    // SHA-256 fills 32 bytes of the larger buffer, giving 64 hex digits.
    digest.truncate(int(size));
    return digest.toHex();
}
