#pragma once

#include <QImage>
#include <QString>

// Runs fumikura-extract, the program's own child process, on a stored file:
// its text for the index, or a picture for the preview. The child gets
// limits on time, memory and output, so a hostile file ends as "failed"
// for that document alone.
namespace ContentExtraction {

// As stored in DOCUMENT_CONTENT.STATE.
enum class State { Waiting = 0, Text = 1, NoText = 2, Failed = 3 };

struct Limits
{
    int seconds = 20;
    qint64 memoryBytes = qint64(1536) * 1024 * 1024;
    qint64 outputBytes = qint64(48) * 1024 * 1024;
};

struct Extracted
{
    State state = State::Failed;
    QString text;    // pages separated by form feeds
    QString reason;  // why no text, or why it failed
};

// Where the child program is: beside this program, one folder up (a build
// tree), or on PATH; setProgram overrides it (tests).
QString program();
void setProgram(const QString &path);
// The child program as found from the folder of a program (beside it or one
// folder up); empty when neither holds it.
QString programBeside(const QString &folder);

// A private folder for one child run (the copy of a stored file, the
// child's own temporary files), named after this process so that a later
// start can tell what a program that died left behind. Removed with
// everything in it when it goes.
class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

private:
    QString m_path;
};
// Where the work folders are: "extract" in the program's temporary folder.
QString workRoot();
// Removes the work folders of programs no longer running (killed or
// crashed); returns how many.
int removeLeftovers();

Extracted extractFile(const QString &path, const QString &storedName, const Limits &limits = {});
// The same for bytes held in memory (written to a private temporary file).
Extracted extractBytes(const QByteArray &bytes, const QString &storedName, const Limits &limits = {});

struct Rendered
{
    QImage image;     // null when the type has no picture or it failed
    int pageCount = 0;
};
Rendered renderFile(const QString &path, const QString &storedName, int page, const QSize &size, const Limits &limits = {});

// Ends every child running now (the program is ending): their extraction
// throws instead of reporting a failure, so what they read stays waiting.
void stopRunning();

// Whether the child can read pictures of text (Tesseract with Japanese).
bool ocrAvailable();

} // namespace ContentExtraction
