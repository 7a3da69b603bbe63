/*
 * Compares an index grown through many small writes with one rebuilt in a single step, and a
 * search that keeps decoded lists with the writes of a second connection. The first test stores,
 * replaces and deletes documents one by one, merging after each step, then compares the answers
 * before and after rebuild. The second searches on one connection, changes the index on another
 * and expects exactly one further decoding. Both use answers(), which reduces hits to pairs of id
 * and score in result order, so ranking is compared too.
 */
#include "ContentFixture.h"
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "content/ContentSearchState.h"

#include <QRandomGenerator>
#include <QTest>

using ContentExtraction::State;

// Documents indexed one at a time, as intake does, with the background
// merge after each: few batches, and the same answers as the index
// rebuilt at once from the same texts.
class TestContentMerge : public QObject
{
    Q_OBJECT

private slots:
    void singleRegistrationsAnswerAsARebuild_data();
    void singleRegistrationsAnswerAsARebuild();
    void searchSeesAnotherConnectionsChange_data();
    void searchSeesAnotherConnectionsChange();
};

namespace {

// The last two are one word in hiragana and katakana, so their answers depend on foldKana. The
// first, 予算, also serves below as the check that anything is found at all.
const QStringList kWords{
    QStringLiteral("予算"),     QStringLiteral("会議"),    QStringLiteral("報告書"), QStringLiteral("稟議"),
    QStringLiteral("契約"),     QStringLiteral("見積書"),  QStringLiteral("在庫"),   QStringLiteral("発注"),
    QStringLiteral("監査"),     QStringLiteral("人事"),    QStringLiteral("採用"),   QStringLiteral("研修"),
    QStringLiteral("請求"),     QStringLiteral("支払"),    QStringLiteral("倉庫"),   QStringLiteral("棚卸"),
    QStringLiteral("議事録"),   QStringLiteral("計画"),    QStringLiteral("品質"),   QStringLiteral("顧客"),
    QStringLiteral("おねがい"), QStringLiteral("オネガイ")};

// Twelve words, each followed by の or, about one time in four, by a line break, so phrases such as
// 予算の会議 arise across words.
QString text(QRandomGenerator &random)
{
    QString out;
    for (int i = 0; i < 12; ++i) {
        out += kWords.at(int(random.bounded(qsizetype(kWords.size()))));
        out += random.bounded(4) == 0 ? QStringLiteral("\n") : QStringLiteral("の");
    }
    return out;
}

// Every word's documents with their scores, in the order found.
QList<QPair<int, int>> answers(Connection &connection, const QString &query, bool foldKana)
{
    ContentQueries::Options options;
    // Far above the number of documents stored here, so no list is cut short and two answers can
    // be compared whole.
    options.maxResults = 100000;
    options.foldKana = foldKana;
    QList<QPair<int, int>> out;
    for (const ContentQueries::Hit &hit : ContentQueries::search(connection, query, options).hits)
        out.append({hit.id, hit.score});
    return out;
}

} // namespace

void TestContentMerge::singleRegistrationsAnswerAsARebuild_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("reindexEvery");
    QTest::addColumn<int>("deleteEvery");
    // 0 turns a step off; the loop tests for it before taking the remainder, which would otherwise
    // divide by zero. The second row, with 150, 7 and 11, makes 21 replacements and 13 deletions
    // and leaves 137 documents.
    QTest::newRow("registrations only") << 130 << 0 << 0;
    QTest::newRow("with texts changed and documents deleted") << 150 << 7 << 11;
}

void TestContentMerge::singleRegistrationsAnswerAsARebuild()
{
    QFETCH(int, documents);
    QFETCH(int, reindexEvery);
    QFETCH(int, deleteEvery);
    TestDatabase db;
    Connection &connection = db.check();
    // The fixed seed keeps texts and picks the same from run to run, so a failure can be repeated.
    QRandomGenerator random(23);
    QList<int> ids;
    int merges = 0;
    for (int i = 1; i <= documents; ++i) {
        const int id = storeDocument(connection, QByteArray("x"), QStringLiteral("%1.txt").arg(i));
        ids.append(id);
        ContentIndex::store(connection, {{id, State::Text, text(random), {}}});
        merges += ContentIndex::mergeBatches(connection);
        if (reindexEvery && i % reindexEvery == 0) {
            const int again = ids.at(int(random.bounded(qsizetype(ids.size()))));
            ContentIndex::store(connection, {{again, State::Text, text(random), {}}});
            merges += ContentIndex::mergeBatches(connection);
        }
        if (deleteEvery && i % deleteEvery == 0) {
            // takeAt also removes the id from the list, so later picks cannot name a deleted
            // document and ids.size() stays the count that rebuild must return.
            const int gone = ids.takeAt(int(random.bounded(qsizetype(ids.size()))));
            db.exec(QStringLiteral("delete from DOCUMENTS where ID = %1").arg(gone));
            merges += ContentIndex::mergeBatches(connection);
        }
    }
    QVERIFY(merges > 0);
    // Fewer texts than are indexed together wait; of the indexed batches,
    // below 8 documents, below 64, below 512: at most seven each.
    const int waiting = db.scalar(QStringLiteral("select count(*) from CONTENT_POSTINGS where GRAM = -3")).toInt();
    QVERIFY2(waiting < ContentIndex::kTextsIndexedTogether, qPrintable(QString::number(waiting)));
    // A waiting text has a batch number of its own, so the waiting ones are taken off to leave the
    // indexed batches. With a merge width of 8 the limit is 3 * 7 = 21.
    const int batches =
        db.scalar(QStringLiteral("select count(distinct BATCH) from CONTENT_POSTINGS where GRAM = -1")).toInt()
        - waiting;
    QVERIFY2(batches <= 3 * (ContentIndex::kMergeWidth - 1), qPrintable(QString::number(batches)));

    QStringList queries = kWords;
    // Beyond single words: a phrase over a separator, two words, one character alone, a line break
    // inside the query, 庫棚, whose characters meet in the texts only across a line break, and ねが
    // from inside おねがい.
    queries << QStringLiteral("予算の会議") << QStringLiteral("在庫 発注") << QStringLiteral("の")
            << QStringLiteral("議事録\n計画") << QStringLiteral("庫棚") << QStringLiteral("ねが");
    // Every batch probed in the database, and the small ones read whole.
    const auto everyAnswer = [&] {
        QList<QList<QPair<int, int>>> probed, kept;
        ContentSearchState::setKeptBatchBytes(0);
        for (const bool fold : {false, true}) {
            for (const QString &query : queries)
                probed.append(answers(connection, query, fold));
        }
        ContentSearchState::setKeptBatchBytes(ContentSearchState::kKeptBatchBytes);
        for (const bool fold : {false, true}) {
            for (const QString &query : queries)
                kept.append(answers(connection, query, fold));
        }
        // QVERIFY2 leaves with a bare return, which does not fit a lambda that returns a list, so
        // an inner void lambda holds it. A mismatch marks the test failed but the loop goes on.
        // The 28 queries run twice, first without folding: q = 30 is the query at 2 with folding
        // on.
        for (qsizetype q = 0; q < probed.size(); ++q)
            [&] { QVERIFY2(probed.at(q) == kept.at(q), qPrintable(queries.at(q % queries.size()))); }();
        return kept;
    };
    const QList<QList<QPair<int, int>>> before = everyAnswer();
    QCOMPARE(ContentIndex::rebuild(connection), ids.size());
    const QList<QList<QPair<int, int>>> after = everyAnswer();
    for (qsizetype q = 0; q < before.size(); ++q) {
        QVERIFY2(before.at(q) == after.at(q), qPrintable(queries.at(q % queries.size())));
        for (const auto &[id, score] : after.at(q))
            QVERIFY(ids.contains(id));
    }
    // Two empty indexes would agree as well, so 予算, searched without folding, must have hits.
    QVERIFY(!before.at(0).isEmpty());
}

void TestContentMerge::searchSeesAnotherConnectionsChange_data()
{
    // The string picks the branch in the test; a name not matched there runs compact.
    QTest::addColumn<QString>("change");
    QTest::newRow("a document registered") << QStringLiteral("register");
    QTest::newRow("the waiting texts indexed") << QStringLiteral("index");
    QTest::newRow("batches merged") << QStringLiteral("merge");
    QTest::newRow("a document deleted") << QStringLiteral("delete");
    QTest::newRow("the index packed into one batch") << QStringLiteral("compact");
}

// A search keeps what it decoded of the index's lists while they stay as
// they were: a change by another connection (another workstation) must
// reach it, also one that writes no new batch number (a merge, the
// waiting texts indexed).
void TestContentMerge::searchSeesAnotherConnectionsChange()
{
    QFETCH(QString, change);
    TestDatabase db;
    Connection &mine = db.check();
    Connection other;
    other.params() = mine.params();
    QRandomGenerator random(41);
    QList<int> ids;
    // Eight indexed batches of one size (a merge waits for them) and three
    // single documents whose texts wait.
    for (int b = 0; b < ContentIndex::kMergeWidth; ++b) {
        QList<ContentIndex::Entry> entries;
        for (int i = 0; i < ContentIndex::kTextsIndexedTogether; ++i) {
            const int id = storeDocument(other, QByteArray("x"), QStringLiteral("%1-%2.txt").arg(b).arg(i));
            ids.append(id);
            entries.append({id, State::Text, text(random), {}});
        }
        ContentIndex::store(other, entries);
    }
    for (int i = 0; i < 3; ++i) {
        const int id = storeDocument(other, QByteArray("x"), QStringLiteral("single-%1.txt").arg(i));
        ids.append(id);
        ContentIndex::store(other, {{id, State::Text, text(random), {}}});
    }

    const QString query = QStringLiteral("会議");
    const auto first = answers(mine, query, false);
    QVERIFY(!first.isEmpty());
    const int decoded = ContentSearchState::decodings();
    QCOMPARE(answers(mine, query, false), first);
    QCOMPARE(ContentSearchState::decodings(), decoded); // nothing changed: kept

    // 0 means that the chosen change adds or removes no document.
    int expectedIn = 0, expectedGone = 0;
    if (change == QLatin1String("register")) {
        expectedIn = storeDocument(other, QByteArray("x"), QStringLiteral("new.txt"));
        ContentIndex::store(other, {{expectedIn, State::Text, QStringLiteral("新しい会議の議事録"), {}}});
    } else if (change == QLatin1String("index")) {
        // The result is verified so that the case cannot pass without a change having been made;
        // three texts wait at this point.
        QVERIFY(ContentIndex::indexWaitingTexts(other, 1));
    } else if (change == QLatin1String("merge")) {
        QVERIFY(ContentIndex::mergeBatches(other) > 0);
    } else if (change == QLatin1String("delete")) {
        // The best hit of the first answer, so the deletion must shorten this query's result by
        // exactly one.
        expectedGone = first.front().first;
        FirebirdClient::executeChange(other, QStringLiteral("delete from DOCUMENTS where ID = :ID"), [&] {
            ParameterValues params;
            params.set(QStringLiteral("ID"), expectedGone);
            return params;
        }());
    } else {
        ContentIndex::compact(other);
    }

    const auto after = answers(mine, query, false);
    // With no further decoding the old lists would have been used again. Compared before the fresh
    // connection searches, since its own decoding would raise the count.
    QCOMPARE(ContentSearchState::decodings(), decoded + 1);
    // A connection of its own decodes the rows afresh.
    Connection fresh;
    fresh.params() = mine.params();
    QCOMPARE(after, answers(fresh, query, false));
    const auto hasId = [&after](int id) {
        return std::any_of(after.begin(), after.end(), [id](const auto &hit) { return hit.first == id; });
    };
    if (expectedIn)
        QVERIFY(hasId(expectedIn));
    if (expectedGone) {
        QVERIFY(!hasId(expectedGone));
        QCOMPARE(after.size(), first.size() - 1);
    }
    // Indexing, merging and packing rearrange rows without changing any text, so ids, scores and
    // order must stay the same.
    if (!expectedIn && !expectedGone)
        QCOMPARE(after, first);
}

QTEST_MAIN(TestContentMerge)
#include "TestContentMerge.moc"
