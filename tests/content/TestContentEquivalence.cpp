#include "ContentFixture.h"
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "content/ContentText.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>

using ContentExtraction::State;

// The index's answer against the plain one: every document's text and text
// block normalised as the program does and searched for each word, on
// random small corpora and random queries, with documents indexed again in
// later batches and the index packed.
class TestContentEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void searchEqualsPhraseSearch_data();
    void searchEqualsPhraseSearch();
};

namespace {

// Few characters, so words recur, overlap and share pairs: kana of both
// kinds, half-width kana with a voiced mark, widths of a letter, a
// character outside the basic plane, blanks and line breaks.
const QStringList kPieces{QStringLiteral("東"), QStringLiteral("京"), QStringLiteral("都"), QStringLiteral("あ"),
                          QStringLiteral("ア"), QStringLiteral("か"), QStringLiteral("カ"), QStringLiteral("ｶﾞ"),
                          QStringLiteral("ガ"), QStringLiteral("A"), QStringLiteral("ａ"), QStringLiteral("𠮷"),
                          QStringLiteral("ー"), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("の")};

// With wide, half the characters come from 400 kanji as well: most pairs
// are then rare, and a batch's rows each hold the lists of many of them.
QString randomText(QRandomGenerator &random, int pieces, bool wide = false)
{
    QString text;
    for (int i = 0; i < pieces; ++i) {
        if (wide && random.bounded(2))
            text += QChar(char16_t(0x4E00 + random.bounded(400)));
        else
            text += kPieces.at(int(random.bounded(int(kPieces.size()))));
    }
    return text;
}

struct Document
{
    int id = 0;
    QString content;
    QString block;
    QDate registered;
};

// Words taken from the texts themselves (so most queries find something)
// or made up, one or two of them.
QString randomQuery(QRandomGenerator &random, const QList<Document> &documents)
{
    QStringList words;
    const int count = 1 + int(random.bounded(2));
    for (int i = 0; i < count; ++i) {
        const Document &document = documents.at(int(random.bounded(int(documents.size()))));
        const QString source = random.bounded(2) ? document.content : randomText(random, 8);
        const int length = 1 + int(random.bounded(4));
        const int from = int(random.bounded(std::max<int>(1, int(source.size()) - length + 1)));
        words.append(source.mid(from, length).simplified());
    }
    return words.join(QLatin1Char(' '));
}

QList<ContentQueries::Hit> plainSearch(const QList<Document> &documents, const QString &query, bool foldKana)
{
    const QStringList words = ContentText::queryWords(query, foldKana);
    QList<ContentQueries::Hit> hits;
    if (words.isEmpty())
        return hits;
    for (const Document &document : documents) {
        const QString content = ContentText::normalized(document.content, foldKana);
        const QString block = ContentText::normalized(document.block, foldKana);
        int score = 0;
        bool every = true;
        for (const QString &word : words) {
            const int n = int(ContentText::occurrences(content, word).size() + ContentText::occurrences(block, word).size());
            every = every && n > 0;
            score += n;
        }
        if (every)
            hits.append({document.id, score, document.registered});
    }
    std::sort(hits.begin(), hits.end(), [](const ContentQueries::Hit &a, const ContentQueries::Hit &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.registered != b.registered)
            return a.registered > b.registered;
        return a.id > b.id;
    });
    return hits;
}

QString describe(const QList<ContentQueries::Hit> &hits)
{
    QStringList parts;
    for (const auto &hit : hits)
        parts.append(QStringLiteral("%1:%2").arg(hit.id).arg(hit.score));
    return parts.join(QLatin1Char(' '));
}

} // namespace

void TestContentEquivalence::searchEqualsPhraseSearch_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("documentCount");
    QTest::addColumn<bool>("wide");
    // 40 documents: batches of texts a search reads; 120 with wide
    // characters: indexed batches of many rows of pairs each.
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 40 << false;
    for (quint32 seed = 7; seed <= 7; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1, indexed batches").arg(seed))) << seed << 120 << true;
}

void TestContentEquivalence::searchEqualsPhraseSearch()
{
    QFETCH(quint32, seed);
    QFETCH(int, documentCount);
    QFETCH(bool, wide);
    QRandomGenerator random(seed);
    TestDatabase db;
    Connection &connection = db.check();
    QList<Document> documents;
    for (int i = 0; i < documentCount; ++i) {
        Document document;
        document.content = randomText(random, 5 + int(random.bounded(wide ? 400 : 80)), wide);
        document.block = random.bounded(3) == 0 ? randomText(random, 10) : QString();
        document.id = storeDocument(connection, QByteArray("x"), QStringLiteral("%1.txt").arg(i), document.block);
        document.registered = QDate(2020, 1, 1).addDays(int(random.bounded(5)));
        db.exec(QStringLiteral("update DOCUMENTS set REGISTERED_DATE = '%1' where ID = %2")
                    .arg(document.registered.toString(Qt::ISODate)).arg(document.id));
        documents.append(document);
    }
    // Three batches, then some documents read again and some text blocks
    // changed: their earlier entries must not count.
    for (int batch = 0; batch < 3; ++batch) {
        QList<ContentIndex::Entry> entries;
        for (int i = batch; i < documents.size(); i += 3)
            entries.append({documents.at(i).id, State::Text, documents.at(i).content, {}});
        ContentIndex::store(connection, entries);
    }
    if (wide) {
        QVERIFY(db.scalar(QStringLiteral("select count(*) from CONTENT_POSTINGS where GRAM = -3")).toInt() == 0);
        const int rows = db.scalar(QStringLiteral("select count(*) from CONTENT_POSTINGS where GRAM >= 0")).toInt();
        QVERIFY2(rows > 9, qPrintable(QString::number(rows)));
    }
    QList<ContentIndex::Entry> again;
    for (int i = 0; i < documents.size(); i += 7) {
        documents[i].content = randomText(random, 30);
        again.append({documents.at(i).id, State::Text, documents.at(i).content, {}});
    }
    ContentIndex::store(connection, again);
    for (int i = 2; i < documents.size(); i += 9) {
        documents[i].block = randomText(random, 12);
        db.exec(QStringLiteral("update DOCUMENTS set TEXT_FILE = '%1' where ID = %2")
                    .arg(QString(documents.at(i).block).replace(QLatin1Char('\''), QStringLiteral("''"))).arg(documents.at(i).id));
        ContentIndex::reindex(connection, documents.at(i).id);
    }

    int withHits = 0;
    // Unpacked, packed, and (with enough documents for an indexed batch)
    // packed, then 40 documents read again: their entries in the packed
    // batch, which names no documents, must no longer count.
    for (const int phase : {0, 1, 2}) {
        const bool packed = phase > 0;
        if (phase == 1)
            ContentIndex::compact(connection);
        if (phase == 2) {
            if (documents.size() < 2 * ContentIndex::kTextsIndexedTogether)
                break;
            QList<ContentIndex::Entry> later;
            for (int i = 0; i < 40; ++i) {
                documents[i].content = randomText(random, 20 + int(random.bounded(200)), wide);
                later.append({documents.at(i).id, State::Text, documents.at(i).content, {}});
            }
            ContentIndex::store(connection, later);
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from CONTENT_POSTINGS where GRAM = -3")).toInt(), 0);
        }
        for (int q = 0; q < 60; ++q) {
            const QString query = randomQuery(random, documents);
            for (const bool foldKana : {false, true}) {
                ContentQueries::Options options;
                options.foldKana = foldKana;
                options.maxResults = 1000;
                const auto expected = plainSearch(documents, query, foldKana);
                const auto found = ContentQueries::search(connection, query, options);
                QVERIFY2(describe(found.hits) == describe(expected),
                         qPrintable(QStringLiteral("query \"%1\" kana %2 packed %3\nindex: %4\nplain: %5")
                                        .arg(query).arg(foldKana).arg(packed).arg(describe(found.hits), describe(expected))));
                QCOMPARE(found.total, int(expected.size()));
                withHits += !expected.isEmpty();
            }
        }
    }
    // The comparison means something only if many queries find documents.
    QVERIFY2(withHits > 100, qPrintable(QString::number(withHits)));
}

QTEST_MAIN(TestContentEquivalence)
#include "TestContentEquivalence.moc"
