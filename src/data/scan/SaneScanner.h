#pragma once

#include "data/scan/Scanner.h"

#include <QStringList>

#include <atomic>
#include <optional>

// Scanners through SANE (libsane): what sane_get_devices finds, the
// standard options resolution, mode, source and the scan area, pages read
// with sane_start and sane_read. SANE is started by the first call and
// ended when the object goes; one object at a time in a process.
class SaneScanner : public Scanner
{
public:
    SaneScanner();
    ~SaneScanner() override;

    QList<Device> devices() override;
    Capabilities open(const QString &device) override;
    void configure(const Settings &settings) override;
    Outcome scanPage(QImage *page, const PageProgress &progress) override;
    void cancel() override;
    void close() override;

private:
    void start();
    int option(const char *name) const;
    QStringList stringChoices(int index) const;
    void setString(int index, const QString &value);
    void setNumber(int index, double value);
    void setBool(int index, bool value);
    // After sane_start or sane_read (status a SANE_Status): nothing while
    // the page goes on; else the batch is ended and the page is cancelled
    // (by the user or the device), or any other status thrown as Failure.
    std::optional<Outcome> stopUnlessGood(int status);

    bool m_started = false;
    void *m_handle = nullptr;
    std::atomic<void *> m_cancelHandle{nullptr};
    std::atomic<bool> m_cancelled{false};
    int m_resolution = 0;
    bool m_batchOpen = false;
    // The device's own values for what the window offers.
    QString m_colourMode, m_greyMode, m_glassSource, m_feederSource, m_duplexSource;
};
