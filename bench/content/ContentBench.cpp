// Content search figures on real Japanese prose (the Japanese manual pages
// Debian ships and the help pages, recombined into documents of 5 KB),
// each against its baseline in the same run:
//   build:  MB of text per second stored, indexed and packed; the index's
//           share of the database's growth against the text, beside
//           SQLite FTS5 (trigram) on the same texts;
//   search: what the search page does for one search (index lookup, the
//           grid's statement, the status counts, the current row's lines)
//           against LIKE '%word%' over the same stored text, and the index
//           lookup against FTS5's; the same documents found;
//   single: documents indexed one at a time as intake does (a batch each,
//           merged in the background): indexing time a document, growth
//           against the text, searches against the same index rebuilt;
//   intake: storing a 10 MB PDF with extraction queued against storing it
//           without.
// fumikura-bench-content [--documents N] [--single N] [--smoke] [--only build]
#include "BenchCorpus.h"
#include "Fts5Peer.h"
#include "TestDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "data/search/SearchQueries.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

using ContentExtraction::State;

namespace {

// Taken from nanoseconds, so steps shorter than a millisecond do not read as zero.
double msSince(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

QString loadAverage()
{
    // The first three fields are the load over 1, 5 and 15 minutes. The text is empty where the
    // file cannot be opened.
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QString();
}

// The list must not be empty. Of three runs this is the middle one, so a single slow first run
// does not set the figure; of an even number it is the upper of the two middle values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A document's text: prose, with the specific terms most searches are for
// in 1 % and 0.1 % of the documents.
QString benchText(const BenchCorpus &corpus, QRandomGenerator &random, int id, int bytes)
{
    QString text = corpus.document(random, bytes);
    // IDs 7, 107, 207 and so on get the first term and 3, 1003, 2003 the second, so no document
    // gets both. In 2,000 documents that makes 20 and 2.
    if (id % 100 == 7)
        text.insert(text.size() / 2, QStringLiteral("稟議書"));
    if (id % 1000 == 3)
        text.insert(text.size() / 3, QStringLiteral("棚卸"));
    return text;
}

// What the search page does for one search, in its order: the lookup, the
// grid's statement, the counts of its status line, the lines of the
// current (first) row.
// The page's parts, for telling which of them the time goes to.
struct PageParts
{
    double lookup = 0, grid = 0, counts = 0, lines = 0;
};

double pageAnswer(Connection &connection, ClientDataSet &grid, const QString &word, int *found, PageParts *parts)
{
    // One timer runs through the whole page while the other restarts for each part, so the total
    // also holds the little that lies between the parts.
    QElapsedTimer timer, part;
    timer.start();
    part.start();
    const ContentQueries::Found result = ContentQueries::search(connection, word);
    parts->lookup = msSince(part);
    part.restart();
    // Closing the previous result and both changes of index field belong to the grid's time. The
    // field is CONTENT_RANK while the rows are opened and ID from then on.
    grid.close();
    grid.setIndexFieldName(QStringLiteral("CONTENT_RANK"));
    SearchQueries::openSearch(grid, ContentQueries::resultStatement(result.hits));
    grid.setIndexFieldName(QStringLiteral("ID"));
    parts->grid = msSince(part);
    part.restart();
    // The counts themselves are dropped; only the time they take is wanted.
    ContentIndex::pending(connection);
    parts->counts = msSince(part);
    part.restart();
    // Without a hit there is no current row to take an ID from, and the lines part stays near
    // zero.
    if (!grid.isEmpty())
        ContentQueries::snippets(connection, grid.fieldValue(QStringLiteral("ID")).toInt(), word);
    parts->lines = msSince(part);
    *found = result.total;
    return msSince(timer);
}

QList<int> allHits(Connection &connection, const QString &word)
{
    ContentQueries::Options options;
    // The limit is lifted because the comparison with LIKE needs every document found, not just as
    // many as a page asks for.
    options.maxResults = std::numeric_limits<int>::max();
    QList<int> ids;
    for (const auto &hit : ContentQueries::search(connection, word, options).hits)
        ids.append(hit.id);
    // The lists are compared with ==, which depends on the order, so hits ranked by the search are
    // put in ID order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void insertDocuments(Connection &connection, int count)
{
    // The database's trigger gives each its content row, waiting.
    using namespace FirebirdClient;
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement insert(transaction, QStringLiteral(
        "insert into DOCUMENTS (ID, REGISTERED_DATE, FILE_NAME, USER_NAME) values (:ID, :D, :F, 'bench')"));
    ParameterValues params;
    // The IDs are set here rather than left to the database, because the texts are later stored
    // under the same numbers 1 to count.
    for (int id = 1; id <= count; ++id) {
        params.set(QStringLiteral("ID"), id);
        // Spreads the dates over 1,500 days: ID 1 gets 2 January 2020, and ID 1500 is back at 1
        // January.
        params.set(QStringLiteral("D"), QDate(2020, 1, 1).addDays(id % 1500));
        params.set(QStringLiteral("F"), QStringLiteral("doc%1.txt").arg(id));
        insert.execute(params);
    }
    transaction.commit();
}

// The same texts without an index: the baseline for the growth figure.
void storeTextsOnly(Connection &connection, const QList<ContentIndex::Entry> &entries)
{
    using namespace FirebirdClient;
    Transaction transaction(connection, Transaction::Kind::Write);
    // The trigger has already made a content row for each document, so a plain insert would meet
    // an existing ID. Matching on ID fills that row instead.
    PreparedStatement insert(
        transaction,
        QStringLiteral(
            "update or insert into DOCUMENT_CONTENT (ID, STATE, CONTENT) values (:ID, 1, :CONTENT) matching (ID)"));
    for (const auto &entry : entries) {
        ParameterValues params;
        params.set(QStringLiteral("ID"), entry.id);
        params.set(QStringLiteral("CONTENT"), entry.text.toUtf8());
        insert.execute(params);
    }
    transaction.commit();
}

qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

// Adds pages with a noise image each until the buffer passes 10 MB or 40 pages are done. Random
// pixels hardly compress, so the size is reached with few pages, and the fixed seed gives the same
// images in each run.
QByteArray tenMegabytePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(150);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 12));
    QRandomGenerator random(7);
    for (int page = 0; bytes.size() < 10 * 1024 * 1024 && page < 40; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("第%1頁 大きな文書の本文と写真").arg(page + 1));
        QImage noise(700, 700, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            // An RGB32 pixel takes exactly 32 bits, so one random number fills one pixel.
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate();
        }
        painter.drawImage(QRect(100, 200, 1000, 1000), noise);
        painter.end();
        painter.begin(&writer);
        // begin() resets the painter's settings, so the font has to be set again for the next
        // page.
        painter.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 12));
    }
    painter.end();
    return bytes;
}

int storeBlob(Connection &connection, const QByteArray &bytes)
{
    using namespace FirebirdClient;
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement insert(transaction, QStringLiteral(
        "insert into DOCUMENTS (REGISTERED_DATE, FILE_NAME, USER_NAME, DATA_FILE) values (current_date, 'big.pdf', 'bench', :DATA) returning ID"));
    ParameterValues params;
    params.set(QStringLiteral("DATA"), bytes);
    insert.execute(params);
    // The new ID comes back as a row of the insert and has to be fetched before it can be read.
    // The commit is part of the call, so a caller's timing includes it.
    insert.fetch();
    const int id = insert.value(0).toInt();
    transaction.commit();
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text into the PDF needs fonts, and those need an application object first.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    // These are only defaults. --documents and --single are read afterwards and win over --smoke.
    int documents = smoke ? 2000 : 100000;
    int single = smoke ? 200 : 3000;
    const auto intArgument = [&args](const char *name, int &value) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        // An option that comes last without a value leaves the default as it is.
        if (at >= 0 && at + 1 < args.size())
            value = args.at(at + 1).toInt();
    };
    intArgument("--documents", documents);
    intArgument("--single", single);
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    // Only the value build shortens the run; with another value the whole bench runs.
    const bool buildOnly = only >= 0 && only + 1 < args.size() && args.at(only + 1) == QLatin1String("build");
    ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT));
    const int textBytes = 5 * 1024;
    const int batch = 2000;

    BenchCorpus corpus;
    if (!corpus.load(QStringLiteral(FUMIKURA_HELP_PAGES))) {
        std::fprintf(stderr, "no Japanese prose found (manpages-ja, help pages)\n");
        return 2;
    }
    std::printf(
        "content bench: %d documents of %d bytes, recombined from %lld lines (%.1f MB) of %s; load average %s\n",
        documents, textBytes, qlonglong(corpus.lineCount()), corpus.bytes() / 1e6,
        corpus.sources().join(QStringLiteral(", ")).toUtf8().constData(), loadAverage().toUtf8().constData());

    // ---- Full build: stored and indexed 2,000 at a time, then packed.
    QRandomGenerator random(18);
    // Declared before the SQLite peer and therefore destroyed after it, so the database file is
    // closed before its folder is removed.
    QTemporaryDir scratch;
    TestDatabase indexed;
    TestDatabase plain;
    Fts5Peer fts(scratch.filePath(QStringLiteral("fts5.sqlite")));
    insertDocuments(indexed.check(), documents);
    insertDocuments(plain.check(), documents);
    // Inserting explicit IDs does not advance the identity column. It is moved up to the last of
    // them because the intake part inserts without an ID.
    indexed.exec(QStringLiteral("alter table DOCUMENTS alter column ID restart with %1").arg(documents));
    // The connections are closed before the file sizes are read, here and after the build, so that
    // both sizes are taken in the same state.
    indexed.check().close();
    plain.check().close();
    // Both databases already hold the same document rows, so these drop out of the growth.
    const qint64 indexedBefore = fileSize(indexed.path());
    const qint64 plainBefore = fileSize(plain.path());
    qint64 textTotal = 0;
    double buildMs = 0, ftsMs = 0;
    // 5,000 documents make the batches 1 to 2000, 2001 to 4000 and 4001 to 5000. The second
    // condition of the inner loop ends the short last one.
    for (int first = 1; first <= documents; first += batch) {
        QList<ContentIndex::Entry> entries;
        for (int id = first; id < first + batch && id <= documents; ++id) {
            const QString text = benchText(corpus, random, id, textBytes);
            // Counted in UTF-8 bytes and not in characters, since it is divided into file sizes.
            textTotal += text.toUtf8().size();
            entries.append({id, State::Text, text, {}});
        }
        // Stored outside the timing: of this database only the size is used.
        storeTextsOnly(plain.check(), entries);
        QElapsedTimer timer;
        timer.start();
        ContentIndex::store(indexed.check(), entries);
        buildMs += msSince(timer);
        timer.restart();
        // One transaction for the batch, as SQLite would otherwise commit after each single insert
        // and the comparison would measure commits.
        fts.begin();
        for (const auto &entry : entries)
            fts.add(entry.id, entry.text);
        fts.commit();
        ftsMs += msSince(timer);
        // The carriage return keeps the progress on one line, and stderr keeps it out of the
        // figures on stdout.
        std::fprintf(stderr, "\r%d / %d", std::min(first + batch - 1, documents), documents);
    }
    std::fprintf(stderr, "\n");
    QElapsedTimer compactTimer;
    compactTimer.start();
    // As fumikura-admin extract packs what it stored.
    ContentIndex::pack(indexed.check());
    const double compactMs = msSince(compactTimer);
    indexed.check().close();
    plain.check().close();
    const double textMb = double(textTotal) / 1e6;
    const qint64 indexedGrowth = fileSize(indexed.path()) - indexedBefore;
    const qint64 plainGrowth = fileSize(plain.path()) - plainBefore;
    // Packing counts towards the build rate: 500 MB of text with 90 s of storing and 10 s of
    // packing gives 5 MB/s.
    std::printf(
        "build: %.1f MB of text stored, indexed and packed in %.1f s = %.2f MB/s (packing %.1f s); FTS5 %.1f s = %.2f MB/s\n",
        textMb, (buildMs + compactMs) / 1000, textMb / ((buildMs + compactMs) / 1000), compactMs / 1000, ftsMs / 1000,
        textMb / (ftsMs / 1000));
    // Subtracting the growth of the database with the text alone leaves the index. Growths of 900
    // MB and 600 MB for 500 MB of text give 300 MB, or 0.60 x. The FTS5 file holds no copy of the
    // texts, so its size is used whole.
    std::printf(
        "index size: %.1f MB = %.2f x the text (%.1f MB; database growth %.1f MB, text alone %.1f MB); FTS5 %.1f MB = %.2f x\n",
        (indexedGrowth - plainGrowth) / 1e6, double(indexedGrowth - plainGrowth) / double(textTotal), textMb,
        indexedGrowth / 1e6, plainGrowth / 1e6, fts.fileBytes() / 1e6, double(fts.fileBytes()) / double(textTotal));
    if (buildOnly)
        return 0;

    // ---- Searches: words of two to six characters, common to rare.
    const QStringList queries{QStringLiteral("設定"),       QStringLiteral("表示"),         QStringLiteral("圧縮"),
                              QStringLiteral("暗号化"),     QStringLiteral("標準出力"),     QStringLiteral("ファイル"),
                              QStringLiteral("パスワード"), QStringLiteral("ディレクトリ"), QStringLiteral("稟議書"),
                              QStringLiteral("棚卸")};
    Connection &connection = indexed.check();
    ClientDataSet grid;
    // Takes over the parameters of the indexed database, so the grid reads the same data as the
    // direct lookups.
    grid.connectionParams() = connection.params();
    bool allSame = true;
    for (const QString &word : queries) {
        QList<double> pageMs, lookupMs, likeMs, ftsLookupMs;
        PageParts parts;
        int shown = 0;
        QList<int> byLike;
        QList<qint64> byFts;
        // A trigram index cannot find a phrase of fewer than three characters, so a word like 設定
        // is measured without FTS5.
        const bool trigrams = word.size() >= 3;
        for (int run = 0; run < 3; ++run) {
            // The parts are overwritten by each run while the page time is a median of three, so
            // the parts printed need not add up to it.
            pageMs.append(pageAnswer(connection, grid, word, &shown, &parts));
            QElapsedTimer timer;
            timer.start();
            // The lookup is timed once more on its own, with the same default limit as in the
            // page, to set it against the FTS5 lookup.
            ContentQueries::search(connection, word);
            lookupMs.append(msSince(timer));
            timer.restart();
            byLike = ContentQueries::searchByLike(connection, word);
            likeMs.append(msSince(timer));
            if (trigrams) {
                timer.restart();
                byFts = fts.lookUp(word);
                ftsLookupMs.append(msSince(timer));
            }
        }
        // Done after the timed runs, because fetching every hit is only for checking and would
        // distort the page's time.
        const QList<int> byIndex = allHits(connection, word);
        QList<int> ftsIds;
        for (const qint64 id : byFts)
            ftsIds.append(int(id));
        // The result of LIKE is the reference for both indexes. One difference makes the exit code
        // 1, but the remaining searches still run.
        const bool same = byIndex == byLike && (!trigrams || ftsIds == byLike);
        allSame = allSame && same;
        // The ratio is the page's time over that of LIKE, so 8 ms against 400 ms prints 0.020 and
        // smaller is better.
        const double page = median(pageMs), lookup = median(lookupMs), like = median(likeMs);
        if (trigrams) {
            const double peer = median(ftsLookupMs);
            std::printf(
                "search %s (%lld chars): %lld documents; page %.1f ms, LIKE %.1f ms, ratio %.3f; lookup %.1f ms, FTS5 %.1f ms, "
                "lookup/FTS5 %.2f, page/FTS5 %.2f; same documents: %s\n",
                word.toUtf8().constData(), qlonglong(word.size()), qlonglong(byIndex.size()), page, like, page / like,
                lookup, peer, lookup / peer, page / peer, same ? "yes" : "NO");
        } else {
            std::printf(
                "search %s (%lld chars): %lld documents; page %.1f ms, LIKE %.1f ms, ratio %.3f; lookup %.1f ms, FTS5 cannot; "
                "same documents: %s\n",
                word.toUtf8().constData(), qlonglong(word.size()), qlonglong(byIndex.size()), page, like, page / like,
                lookup, same ? "yes" : "NO");
        }
        std::printf("  page parts (last run): lookup %.1f ms, grid %.1f ms, status counts %.1f ms, lines %.1f ms\n",
                    parts.lookup, parts.grid, parts.counts, parts.lines);
    }
    grid.close();

    // ---- One document at a time, as intake and the background merge do.
    {
        // Two fresh databases, so neither the growth nor the searches are mixed with the large
        // build above.
        TestDatabase one;
        TestDatabase textOnly;
        insertDocuments(one.check(), single);
        insertDocuments(textOnly.check(), single);
        one.check().close();
        textOnly.check().close();
        const qint64 oneBefore = fileSize(one.path());
        const qint64 textOnlyBefore = fileSize(textOnly.path());
        // A generator of its own makes these texts independent of how many documents were built
        // before.
        QRandomGenerator singles(31);
        QList<ContentIndex::Entry> entries;
        qint64 singleText = 0;
        for (int id = 1; id <= single; ++id) {
            entries.append({id, State::Text, benchText(corpus, singles, id, textBytes), {}});
            singleText += entries.last().text.toUtf8().size();
        }
        storeTextsOnly(textOnly.check(), entries);
        Connection &c = one.check();
        QElapsedTimer timer;
        timer.start();
        int merges = 0;
        for (const ContentIndex::Entry &entry : entries) {
            ContentIndex::store(c, {entry});
            // Called after each document and in the same thread, so the cost of merging is spread
            // over the time per document instead of staying hidden in the background.
            merges += ContentIndex::mergeBatches(c);
            if (entry.id % 100 == 0)
                std::fprintf(stderr, "\r%d / %d", entry.id, single);
        }
        const double perDocument = msSince(timer) / single;
        std::fprintf(stderr, "\n");
        c.close();
        textOnly.check().close();
        // Each database is compared with its own earlier size, then the text's share is taken off:
        // growths of 12 MB and 8 MB leave 4 MB for the index.
        const qint64 growth = (fileSize(one.path()) - oneBefore) - (fileSize(textOnly.path()) - textOnlyBefore);
        const int batches =
            one.scalar(QStringLiteral("select count(distinct BATCH) from CONTENT_POSTINGS where GRAM = -1")).toInt();
        std::printf(
            "single: %d documents (%.1f MB of text) one at a time: %.1f ms a document with the merges (%d merges, %d batches left); "
            "index growth %.1f MB = %.2f x the text\n",
            single, singleText / 1e6, perDocument, merges, batches, growth / 1e6, double(growth) / double(singleText));
        // The same words are searched before and after the rebuild. The results are kept in the
        // order of the words, so each is compared with its own counterpart.
        QList<double> before, after;
        QList<QList<int>> beforeIds, afterIds;
        for (const QString &word : queries) {
            QList<double> runs;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                ContentQueries::search(c, word);
                runs.append(msSince(t));
            }
            before.append(median(runs));
            beforeIds.append(allHits(c, word));
        }
        // The index is rebuilt from the same documents in the same database, so a difference in
        // the searches comes from how the index is laid out.
        ContentIndex::rebuild(c);
        ContentIndex::compact(c);
        for (const QString &word : queries) {
            QList<double> runs;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                ContentQueries::search(c, word);
                runs.append(msSince(t));
            }
            after.append(median(runs));
            afterIds.append(allHits(c, word));
        }
        double sumBefore = 0, sumAfter = 0;
        for (int i = 0; i < queries.size(); ++i) {
            sumBefore += before.at(i);
            sumAfter += after.at(i);
        }
        const bool sameAfter = beforeIds == afterIds;
        allSame = allSame && sameAfter;
        // A ratio above 1 means that indexing one at a time made the searches slower: 60 ms
        // against 40 ms gives 1.50.
        std::printf(
            "single: searches %.1f ms in all, on the same documents rebuilt %.1f ms, ratio %.2f; same documents: %s\n",
            sumBefore, sumAfter, sumBefore / sumAfter, sameAfter ? "yes" : "NO");
    }

    // ---- Intake of a 10 MB PDF: storing it, with and without extraction queued.
    const QByteArray pdf = tenMegabytePdf();
    QList<double> without, with;
    // Storing without and with extraction alternates within each run, so the growing database
    // affects both series alike.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        storeBlob(connection, pdf);
        without.append(msSince(timer));
        timer.restart();
        const int id = storeBlob(connection, pdf);
        // Only the queueing is inside the timing; the wait for the extraction comes after it.
        BackgroundExtraction::instance().queue(connection, id);
        with.append(msSince(timer));
        // Waits before the next run, so that this extraction does not compete with the next store
        // for the machine and the database.
        BackgroundExtraction::instance().waitUntilIdle(120000);
    }
    std::printf("intake of a %.1f MB PDF: stored %.1f ms, stored with extraction queued %.1f ms, ratio %.2f\n",
                pdf.size() / 1e6, median(without), median(with), median(with) / median(without));
    std::printf("load average at the end %s\n", loadAverage().toUtf8().constData());
    // 0 means that all result lists agreed, 1 that some differed, and 2 above that there was no
    // prose. The timings do not change the exit code.
    return allSame ? 0 : 1;
}
