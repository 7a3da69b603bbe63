/*
 * Brings the data derived from stored documents up to date: the pair index, the content text with
 * its index, and the file hashes. extractContent runs these stages in a fixed order, repairing
 * existing indexes before it adds to them, and works through documents in batches ordered by id.
 * States it cannot work with leave as a Refusal, while a document that fails is only counted. The
 * schema functions pick the statements for these tables out of the full script, and
 * contentFindings describes the same state as findings without repairing it.
 */
#include "admin/ExtractCommand.h"

#include "admin/AdminDatabase.h"
#include "admin/CheckCommand.h"
#include "admin/Console.h"
#include "admin/SchemaScript.h"
#include "admin/ShortTextPairs.h"
#include "admin/ShortTextPairsForm.h"
#include "connection/DatabaseErrors.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "data/registration/HashQueries.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace Admin {

namespace {

// Documents read before their text and index go in as one batch.
constexpr int kBatch = 200;

} // namespace

// Filters the full schema script, so the definitions live in one place, and keeps the script's
// order, on which statements that refer to earlier ones depend.
QStringList contentSchemaStatements()
{
    // Objects are recognised by name, so a new index or trigger must keep the prefix to be
    // included. The pattern is anchored at CREATE, hence the trimming below; a statement written
    // as CREATE UNIQUE INDEX or CREATE OR ALTER TRIGGER would not match.
    static const QRegularExpression content(
        QStringLiteral(
            "^CREATE\\s+(TABLE\\s+(DOCUMENT_CONTENT|CONTENT_POSTINGS)\\b|SEQUENCE\\s+CONTENT_BATCHES\\b|"
            "(?:DESCENDING\\s+)?INDEX\\s+IX_(DOCUMENT_CONTENT|CONTENT_POSTINGS)_|TRIGGER\\s+DOCUMENTS_CONTENT_)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString &statement : schemaStatements()) {
        if (content.match(statement.trimmed()).hasMatch())
            statements.append(statement);
    }
    return statements;
}

// Works like contentSchemaStatements, for the hash table with its indexes and triggers. The word
// boundary after DOCUMENT_HASHES keeps a table with a longer name out.
QStringList hashSchemaStatements()
{
    static const QRegularExpression hashes(
        QStringLiteral(
            "^CREATE\\s+(TABLE\\s+DOCUMENT_HASHES\\b|INDEX\\s+IX_DOCUMENT_HASHES_|TRIGGER\\s+DOCUMENTS_HASH_)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString &statement : schemaStatements()) {
        if (hashes.match(statement.trimmed()).hasMatch())
            statements.append(statement);
    }
    return statements;
}

// Describes what extractContent would find. The gravest level used here is Warning, so content
// search alone cannot make a database count as unusable.
QList<Finding> contentFindings(Connection &connection)
{
    QList<Finding> findings;
    const ContentIndex::Form form = ContentIndex::form(connection);
    if (form == ContentIndex::Form::Missing) {
        findings.append({Finding::Level::Note,
                         QStringLiteral("本文検索: 表がないため使えません (upgrade で追加し、extract で本文を読みます)"),
                         QStringLiteral("Content search: not available, no tables (upgrade adds them, extract reads the text)")});
    } else if (form == ContentIndex::Form::Older) {
        findings.append({Finding::Level::Note,
                         QStringLiteral("本文検索: 索引が以前の形式のため使えません (extract が保存済みの本文から作り直します)"),
                         QStringLiteral("Content search: not available, the index is in an earlier form (extract rebuilds it from the stored text)")});
    } else {
        // Counts and strays are asked for only when the index is in the current form. The chained
        // arg calls fill %1 to %5 in turn, so their order must follow the numbers in both texts.
        const ContentIndex::Counts counts = ContentIndex::counts(connection);
        findings.append({Finding::Level::Note,
                         QStringLiteral("本文検索: 本文あり %1 件、本文なし %2 件、抽出待ち %3 件、抽出失敗 %4 件 (本文 %5 バイト)")
                             .arg(counts.text).arg(counts.noText).arg(counts.waiting).arg(counts.failed).arg(counts.textBytes),
                         QStringLiteral("Content search: %1 with text, %2 without, %3 waiting, %4 failed (%5 bytes of text)")
                             .arg(counts.text).arg(counts.noText).arg(counts.waiting).arg(counts.failed).arg(counts.textBytes)});
        const ContentIndex::Strays strays = ContentIndex::strays(connection);
        if (strays.any())
            findings.append(
                {Finding::Level::Warning,
                 QStringLiteral(
                     "本文検索: 削除された文書の本文 %1 件と索引 %2 件、本文の行がない文書 %3 件 (extract が直します)")
                     .arg(strays.contentRows)
                     .arg(strays.indexed)
                     .arg(strays.withoutRow),
                 QStringLiteral(
                     "Content search: text of %1 and index entries of %2 deleted document(s), %3 document(s) without a content row (extract repairs them)")
                     .arg(strays.contentRows)
                     .arg(strays.indexed)
                     .arg(strays.withoutRow)});
    }
    // One finding comes out of this chain. OCR is asked about only once the extraction program is
    // found, as it is of no use without it.
    if (ContentExtraction::program().isEmpty())
        findings.append({Finding::Level::Note, QStringLiteral("本文の抽出プログラム fumikura-extract が見つかりません"),
                         QStringLiteral("The extraction program fumikura-extract was not found")});
    else if (!ContentExtraction::ocrAvailable())
        findings.append({Finding::Level::Note,
                         QStringLiteral("OCR なし: tesseract と日本語データ (tesseract-ocr-jpn) がないため、画像と文字のない PDF ページの本文は読みません"),
                         QStringLiteral("No OCR: without tesseract and its Japanese data (tesseract-ocr-jpn), images and PDF pages without text are not read")});
    else
        findings.append({Finding::Level::Note, QStringLiteral("OCR: tesseract (日本語・英語) を使えます"),
                         QStringLiteral("OCR: tesseract (Japanese, English) can be used")});
    return findings;
}

namespace {

// Documents the extraction did not pass (read before hashes were kept)
// get their hash; batch by batch, so a stopped run goes on where it was.
int hashStoredFiles(Connection &connection, Console &console)
{
    // A database without the hash table is no failure here; there is just nothing to do.
    if (!HashQueries::available(connection))
        return 0;
    int done = 0;
    int after = 0;
    for (;;) {
        // Asks for the next ids beyond the last one handled. After a batch of 3, 7 and 9 the next
        // starts after 9, so a document whose hash could not be made is passed over instead of
        // coming back and keeping the loop alive.
        const QList<int> ids = HashQueries::withoutHash(connection, after, kBatch);
        if (ids.isEmpty())
            break;
        for (const int id : ids) {
            // Only documents that really got a hash are counted, both on the progress line and in
            // the result.
            done += HashQueries::hashStoredFile(connection, id) ? 1 : 0;
            console.progress(QStringLiteral("SHA-256: %1").arg(done));
        }
        after = ids.last();
    }
    console.endProgress();
    return done;
}

// The pair index is repaired here, as the content index is: both are
// rebuilt from what the rows hold. Making it belongs to upgrade.
void repairPairs(Connection &connection, Console &console)
{
    // Where the character set does not suit the pair index, it is left alone without a message and
    // extraction carries on.
    if (!ShortTextPairs::characterSetFits(connection))
        return;
    const QStringList statements = ShortTextPairs::schemaStatements();
    const ShortTextPairs::Form form = ShortTextPairs::readForm(connection);
    // An earlier form is only announced. Returning instead of throwing lets the content extraction
    // go ahead without the pair index.
    if (form.older()) {
        console.say(QStringLiteral("文字対の索引は以前の形式です。upgrade で変換してください。"),
                    QStringLiteral("The pair index is in an earlier form; upgrade converts it."));
        return;
    }
    // Also taken when every object exists but recorded says no. missing is then empty, and 0 is
    // less than the number of statements, so the message is given. Only when all statements are
    // missing does it stay silent.
    if (!form.missing.isEmpty() || !ShortTextPairs::recorded(connection)) {
        // None at all is an older database: check says so, upgrade makes it.
        if (form.missing.size() < statements.size())
            console.say(QStringLiteral("文字対の索引が揃っていません。upgrade で作り、索引を入れてください。"),
                        QStringLiteral("The pair index is incomplete; upgrade makes it and fills it."));
        return;
    }
    // Summed over all sources: a gap in any one of them leads to the whole index being written
    // again below.
    qint64 missing = 0, logged = 0;
    for (const ShortTextPairs::SourceCounts &counts : ShortTextPairs::compare(connection)) {
        missing += counts.missing;
        logged += counts.logged;
    }
    const auto progress = [&console](qint64 moved, qint64 total) {
        console.progress(QStringLiteral("%1 / %2").arg(moved).arg(total));
    };
    if (missing == 0) {
        // Complete: what is logged only waits to be moved.
        if (logged > 0) {
            console.say(QStringLiteral("文字対の索引: 記録された変更 %1 件をキーの一覧に移します。").arg(logged),
                        QStringLiteral("Pair index: moving %1 logged change(s) into the lists.").arg(logged));
            ShortTextPairs::drainLog(connection, progress);
            console.endProgress();
        }
        return;
    }
    console.say(
        QStringLiteral("文字対の索引を直します: キーの一覧に不足 %1 件。索引を書き直します。").arg(missing),
        QStringLiteral("Repairing the pair index: %1 key(s) missing from the lists; writing it again.").arg(missing));
    qint64 rows = 0;
    // Only an update conflict becomes a Refusal with advice to run again; other database errors
    // pass on unchanged. The message says the index is unchanged, so rewrite must not leave part
    // of its work behind on a conflict.
    try {
        rows = ShortTextPairs::rewrite(connection, progress);
    } catch (const DatabaseError &error) {
        if (!DatabaseErrors::isUpdateConflict(error))
            throw;
        console.endProgress();
        throw Refusal(QStringLiteral("他の接続が同時に索引を更新していました。索引は変えていません。もう一度 extract を"
                                     "実行してください。"),
                      QStringLiteral("Another attachment was updating the index at the same time; it is unchanged. "
                                     "Run extract again."));
    }
    console.endProgress();
    console.say(QStringLiteral("文字対の索引: %1 行から書き直しました。").arg(rows),
                QStringLiteral("Pair index: written again from %1 row(s).").arg(rows));
}

} // namespace

// The pair index comes before the content checks, so it is repaired even when a Refusal over
// missing content tables or a missing program follows. Returns 0 also when documents failed; the
// closing line tells how many.
int extractContent(Connection &connection, const Location &location, bool retryFailed, Console &console)
{
    requireDocumentDatabase(readShape(connection), location);
    repairPairs(connection, console);
    const ContentIndex::Form form = ContentIndex::form(connection);
    if (form == ContentIndex::Form::Missing)
        throw Refusal(QStringLiteral("このデータベースには本文検索の表がありません。先に upgrade で追加してください。"),
                      QStringLiteral("The database has no content tables; add them with upgrade first."));
    if (ContentExtraction::program().isEmpty())
        throw Refusal(QStringLiteral("抽出プログラム fumikura-extract が見つかりません。"),
                      QStringLiteral("The extraction program fumikura-extract was not found."));
    // Remembers that the index was changed before any extraction, so that it is packed below even
    // if no document is waiting.
    bool rebuilt = false;
    if (form == ContentIndex::Form::Older) {
        // The texts are kept: only the index is written again, in the
        // current form, before anything new is stored with it.
        console.say(QStringLiteral("索引が以前の形式です。保存済みの本文から作り直します。"),
                    QStringLiteral("The index is in an earlier form; rebuilding it from the stored text."));
        const int indexed = ContentIndex::rebuild(connection, [&console](int done, int total) {
            console.progress(QStringLiteral("%1 / %2").arg(done).arg(total));
        });
        console.endProgress();
        console.say(QStringLiteral("索引を作り直しました: %1 件。").arg(indexed),
                    QStringLiteral("Index rebuilt: %1 document(s).").arg(indexed));
        rebuilt = indexed > 0;
    } else {
        // Must come before the counts are taken: documents without a content row are set to
        // waiting here and would otherwise be absent from the total.
        const ContentIndex::Strays strays = ContentIndex::repair(connection);
        if (strays.any())
            console.say(
                QStringLiteral(
                    "削除された文書の本文 %1 件と索引 %2 件を除き、本文の行がない文書 %3 件を抽出待ちにしました。")
                    .arg(strays.contentRows)
                    .arg(strays.indexed)
                    .arg(strays.withoutRow),
                QStringLiteral(
                    "Removed the text of %1 and the index entries of %2 deleted document(s); %3 document(s) without a content row are now waiting.")
                    .arg(strays.contentRows)
                    .arg(strays.indexed)
                    .arg(strays.withoutRow));
        // Only removed index entries call for packing. Documents newly set to waiting are
        // extracted below and bring it about through done.
        rebuilt = strays.indexed > 0;
    }
    const ContentIndex::Counts before = ContentIndex::counts(connection);
    const int todo = before.waiting + (retryFailed ? before.failed : 0);
    console.say(QStringLiteral("本文の抽出: %1 件 (文書 %2 件、抽出済み %3 件、本文なし %4 件、失敗 %5 件)")
                    .arg(todo).arg(before.documents).arg(before.text).arg(before.noText).arg(before.failed),
                QStringLiteral("Extracting content: %1 document(s) (of %2; with text %3, without text %4, failed %5)")
                    .arg(todo).arg(before.documents).arg(before.text).arg(before.noText).arg(before.failed));
    if (!ContentExtraction::ocrAvailable())
        console.say(QStringLiteral("OCR (tesseract と日本語データ) がないため、画像と文字のない PDF ページは読みません。"),
                    QStringLiteral("No OCR (tesseract with Japanese data): images and PDF pages without text are not read."));

    // Started after the rebuilding or repair, and read in the last message, so the time shown
    // includes packing and hashing.
    QElapsedTimer clock;
    clock.start();
    int done = 0, failed = 0, withText = 0;
    int after = 0;
    for (;;) {
        // after is what ends the loop with retryFailed: a document that fails again would still be
        // eligible, and without moving past its id it would be fetched over and over.
        const QList<int> ids = ContentIndex::toExtract(connection, after, kBatch, retryFailed);
        if (ids.isEmpty())
            break;
        QList<ContentIndex::Entry> entries;
        for (const int id : ids) {
            ContentIndex::Entry entry;
            if (ContentIndex::extractEntry(connection, id, &entry)) {
                entries.append(entry);
                failed += entry.state == ContentExtraction::State::Failed;
                withText += entry.state == ContentExtraction::State::Text;
            }
            ++done;
            console.progress(QStringLiteral("%1 / %2").arg(done).arg(todo));
        }
        // Stored once per batch, so a run stopped midway loses the reading of at most 200
        // documents; earlier batches have already been handed over.
        ContentIndex::store(connection, entries);
        after = ids.last();
    }
    console.endProgress();
    // Packing is left out when neither the extraction nor the repair touched anything. It reports
    // no steps of its own, hence the bare ellipsis as a sign of work.
    if (done > 0 || rebuilt) {
        console.progress(QStringLiteral("…"));
        ContentIndex::pack(connection);
        console.endProgress();
    }
    // Placed after the extraction so that it takes only the documents which still have no hash by
    // then.
    const int hashed = hashStoredFiles(connection, console);
    if (hashed > 0)
        console.say(QStringLiteral("ハッシュのない文書 %1 件の SHA-256 を求めました。").arg(hashed),
                    QStringLiteral("Hashed %1 document(s) that had no SHA-256.").arg(hashed));
    console.say(QStringLiteral("完了: %1 件を読み、本文あり %2 件、失敗 %3 件 (%4 秒)。失敗したものは --retry-failed で読み直せます。")
                    .arg(done).arg(withText).arg(failed).arg(clock.elapsed() / 1000.0, 0, 'f', 1),
                QStringLiteral("Done: %1 read, %2 with text, %3 failed (%4 s). Failed ones are read again with --retry-failed.")
                    .arg(done).arg(withText).arg(failed).arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}

} // namespace Admin
