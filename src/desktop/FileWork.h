#pragma once

#include "core/Progress.h"

#include <QString>

#include <memory>
#include <optional>

class BusyCursor;
class ProgressDialog;
class QWidget;

// The user's view of work on a file of total bytes: the busy cursor for
// short work, a progress dialog with a cancel button for a large file.
class FileWork
{
public:
    FileWork(QWidget *parent, const QString &label, qint64 total);
    ~FileWork();
    FileWork(const FileWork &) = delete;
    FileWork &operator=(const FileWork &) = delete;

    // What the work calls with its bytes done; answers false once cancelled.
    ProgressReport report();

private:
    std::unique_ptr<BusyCursor> m_busy;
    std::unique_ptr<ProgressDialog> m_dialog;
};
