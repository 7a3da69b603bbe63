#include "core/Sha256Stream.h"

#include <sodium.h>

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
    crypto_hash_sha256_state hash;
    std::mutex lock;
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
                if (pieces.empty())
                    return;
                piece = std::move(pieces.front());
                pieces.pop_front();
            }
            changed.notify_all();
            crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char *>(piece.constData()),
                                      quint64(piece.size()));
        }
    }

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
    crypto_hash_sha256_init(&d->hash);
    d->worker = std::thread([this] { d->run(); });
}

Sha256Stream::~Sha256Stream() { d->finish(); }

void Sha256Stream::add(const char *data, qsizetype size)
{
    QByteArray piece(data, size);
    std::unique_lock guard(d->lock);
    d->changed.wait(guard, [this] { return d->pieces.size() < kWaiting; });
    d->pieces.push_back(std::move(piece));
    guard.unlock();
    d->changed.notify_all();
}

QByteArray Sha256Stream::hexResult()
{
    d->finish();
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&d->hash, reinterpret_cast<unsigned char *>(digest.data()));
    return digest.toHex();
}
