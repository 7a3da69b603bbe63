#pragma once

#include "data/scan/Scanner.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// SANE's "test" backend as the only scanner: a folder for SANE_CONFIG_DIR
// with a dll.conf naming it (Debian's leaves it out) and a test.conf with
// the given option lines, read at the next start of SANE. SANE keeps the
// first SANE_CONFIG_DIR it saw for the whole process, so the folder is one
// for the process and only its files change.
class SaneTestBackend
{
public:
    // options: test.conf keys and values, over these defaults: a colour
    // pattern, no delay. listBackend false: SANE has no backend at all.
    explicit SaneTestBackend(const QMap<QString, QString> &options = {}, bool listBackend = true);
    ~SaneTestBackend();
};

// A stand-in scanner: its pages come one by one from the feeder, then it
// is empty; the glass gives the first page each time.
class FakeScanner : public Scanner
{
public:
    struct Script
    {
        QList<Device> devices{{QStringLiteral("fake:0"), QStringLiteral("Fake Scanner")}};
        bool unavailable = false;
        Capabilities capabilities{{150, 300, 600}, true, true, true, true, true};
        QList<QImage> pages;
    };
    explicit FakeScanner(Script script, std::shared_ptr<QList<Settings>> configured = {});

    QList<Device> devices() override;
    Capabilities open(const QString &device) override;
    void configure(const Settings &settings) override;
    Outcome scanPage(QImage *page, const PageProgress &progress) override;
    void cancel() override { m_cancelled = true; }
    void close() override {}

private:
    Script m_script;
    std::shared_ptr<QList<Settings>> m_configured;
    Settings m_settings;
    int m_next = 0;
    std::atomic<bool> m_cancelled{false};
};

// An A4 page at dpi, white, with lines of large black text (Noto CJK).
QImage textPage(const QStringList &lines, int dpi = 300, int pixelSize = 0);
// A page of one flat colour, for telling pages apart after a round trip.
QImage flatPage(const QColor &colour, int dpi = 75);
// The mean colour of a picture file.
QColor meanColour(const QString &file);
