/*
 * Turns page pictures into one PDF plus its text by running the tesseract program as a child
 * process. make() writes a list of the pictures into a work folder, starts the child there and
 * polls it for progress and for the cancel flag until it exits; only then is the PDF brought to
 * its target. Both children go through prepareChild() before their start, because endGroup()
 * signals the process group set up there. The language choice is the one state kept between calls.
 */
#include "data/scan/SearchablePdf.h"

#include "content/ContentExtraction.h"
#include "core/AppError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

namespace SearchablePdf {

namespace {

QString tesseract() { return QStandardPaths::findExecutable(QStringLiteral("tesseract")); }

// Runs between fork and exec: a process group of its own (a cancel ends
// everything in it) and no descriptor of ours (the embedded engine's files
// are open without close-on-exec).
void prepareChild(QProcess &child)
{
    child.setChildProcessModifier([] {
        ::setpgid(0, 0);
        // Marking close-on-exec leaves the descriptors usable until the exec, among them the pipe
        // through which QProcess learns of a failed start; the plain close is for a kernel that
        // refuses the flag.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            ::close_range(3, ~0U, 0);
    });
}

void endGroup(QProcess &child)
{
    const qint64 group = child.processId();
    // processId() is 0 when no child runs, and a kill of group 0 would signal the caller's own
    // group, hence the test.
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
    child.kill();
    child.waitForFinished(5000);
}

} // namespace

namespace {

QString askLanguages()
{
    const QString program = tesseract();
    if (program.isEmpty())
        return QString();
    QProcess list;
    prepareChild(list);
    list.start(program, {QStringLiteral("--list-langs")});
    if (!list.waitForFinished(15000)) {
        endGroup(list);
        return QString();
    }
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'));
    QStringList chosen;
    for (const QString &language : {QStringLiteral("jpn"), QStringLiteral("eng")}) {
        // Whole lines are compared, so jpn_vert does not pass for jpn. If only eng is there the
        // result is "eng"; with neither of the two it is empty, and make() refuses to start.
        if (lines.contains(language))
            chosen.append(language);
    }
    return chosen.join(QLatin1Char('+'));
}

} // namespace

QString languages()
{
    // Asked once a run: it starts Tesseract, which takes a moment.
    static const QString known = askLanguages();
    return known;
}

QString withoutJapaneseGaps(QString text)
{
    // The lookarounds consume no character, so 日 本 語 loses both blanks in one pass. A blank beside
    // a Latin letter stays, as do two blanks in a row.
    static const QRegularExpression gap(
        QStringLiteral("(?<=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]) (?=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])"));
    return text.replace(gap, QString());
}

Made make(const QStringList &pageFiles, const QString &pdfPath, const std::function<void(int, int)> &progress,
          const std::atomic<bool> &cancel)
{
    Made made;
    const QString program = tesseract();
    const QString langs = languages();
    if (program.isEmpty() || langs.isEmpty())
        throw AppError(QStringLiteral("文字認識の Tesseract（tesseract-ocr と tesseract-ocr-jpn）が入っていません。"
                                      "システム管理者に連絡してください"));
    ContentExtraction::WorkFolder work;
    if (!work.isValid())
        throw FileError(QStringLiteral("文字認識の作業フォルダを作れません: %1").arg(ContentExtraction::workRoot()));
    QFile list(work.filePath(QStringLiteral("pages.txt")));
    if (!list.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("文字認識の作業ファイルを作れません: %1").arg(list.fileName()));
    for (const QString &page : pageFiles)
        list.write(QFile::encodeName(page) + '\n');
    list.close();

    QProcess child;
    prepareChild(child);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), work.path());
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(work.path());
    const QString base = work.filePath(QStringLiteral("scan"));
    child.start(program,
                {list.fileName(), base, QStringLiteral("-l"), langs, QStringLiteral("pdf"), QStringLiteral("txt")},
                QIODevice::ReadOnly);
    if (!child.waitForStarted(10000))
        throw AppError(QStringLiteral("文字認識の Tesseract を開始できません"));
    QByteArray err;
    int reported = 0;
    while (child.state() != QProcess::NotRunning) {
        if (cancel.load()) {
            endGroup(child);
            made.cancelled = true;
            return made;
        }
        // Waits at most a tenth of a second, so a cancel is noticed soon even while Tesseract is
        // silent; standard output is read only to empty its buffer.
        child.waitForReadyRead(100);
        child.readAllStandardOutput();
        err += child.readAllStandardError();
        // "Page N : <file>" as it begins each picture of the list.
        qsizetype end;
        while ((end = err.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(err.left(end));
            err.remove(0, end + 1);
            const qsizetype colon = line.indexOf(QStringLiteral(" : "));
            if (!line.startsWith(QStringLiteral("Page ")) || colon < 0)
                continue;
            // The third picture has index 2 and gives page 3; a name not in the list gives -1 + 1
            // = 0, which never exceeds reported.
            const int page = int(pageFiles.indexOf(line.mid(colon + 3).trimmed())) + 1;
            if (page > reported && progress) {
                reported = page;
                progress(page, int(pageFiles.size()));
            }
        }
    }
    endGroup(child);
    // A cancel set after the loop's last check still counts here, before pdfPath is touched.
    if (cancel.load()) {
        made.cancelled = true;
        return made;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !QFile::exists(base + ".pdf"))
        throw AppError(QStringLiteral("文字認識に失敗しました（Tesseract の終了コード %1）").arg(child.exitCode()));
    QFile text(base + ".txt");
    if (text.open(QIODevice::ReadOnly))
        made.text = withoutJapaneseGaps(QString::fromUtf8(text.readAll()));
    // Neither rename() nor copy() of QFile overwrites an existing file, so an older PDF must go
    // first.
    QFile::remove(pdfPath);
    if (!QFile::rename(base + ".pdf", pdfPath) && !QFile::copy(base + ".pdf", pdfPath))
        throw FileError(QStringLiteral("PDF を書けません: %1").arg(pdfPath));
    return made;
}

} // namespace SearchablePdf
