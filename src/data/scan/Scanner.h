#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

// What the scan window asks of a scanner, so the window can be driven by a
// stand-in: SaneScanner is the real one. Every call but cancel() comes from
// one worker thread; cancel() may come from any thread at any time.
class Scanner
{
public:
    struct Device
    {
        QString name;  // what open() takes
        QString label; // maker and model, for the list
    };

    // What the opened device offers.
    struct Capabilities
    {
        QList<int> resolutions; // dpi, ascending
        bool colour = true;
        bool grey = true;
        bool glass = true;
        bool feeder = false;
        bool duplex = false; // both sides, from the feeder
    };

    struct Settings
    {
        QString device;
        int resolution = 300;
        bool colour = false; // grey otherwise
        bool duplex = false;
        bool feeder = true; // the glass otherwise
    };

    enum class Outcome { Page, NoMorePages, Cancelled };

    // Bytes read of the page so far and the page's size (0 when unknown).
    using PageProgress = std::function<void(qint64 done, qint64 total)>;

    virtual ~Scanner() = default;

    // Throws Scanner::Unavailable when there is no scanner access at all.
    virtual QList<Device> devices() = 0;
    // Throws Scanner::Failure.
    virtual Capabilities open(const QString &device) = 0;
    // Settings the device does not offer are left as they are.
    virtual void configure(const Settings &settings) = 0;
    // One page: the next sheet of the feeder (or side of a sheet), or the
    // glass. Throws Scanner::Failure.
    virtual Outcome scanPage(QImage *page, const PageProgress &progress) = 0;
    virtual void cancel() = 0;
    virtual void close() = 0;

    struct Failure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
    struct Unavailable : Failure
    {
        using Failure::Failure;
    };
};
