// Content search figures, each against its baseline in the same run:
//   search: the pair index against LIKE '%word%' over the same stored text,
//           same documents found;
//   build:  MB of text per second stored and indexed, and the database's
//           growth for the index against the text's own size;
//   intake: storing a 10 MB PDF with extraction queued against storing it
//           without.
// fumikura-bench-content [--documents N] [--smoke] [--only build]
// (--only build: just the build and packing, for profiling them.)

#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>

using ContentExtraction::State;

namespace {

double msSince(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Words of two to four characters from common kanji and kana, used with a
// Zipf-like frequency so some are everywhere and some rare.
struct Vocabulary
{
    QStringList words;
    std::vector<double> cumulative;

    explicit Vocabulary(QRandomGenerator &random)
    {
        const QString kanji = QStringLiteral(
            "日本国会議事録東京大阪都府県市町村予算決算報告書計画資料文書管理契約請求見積発注納品検査品質"
            "営業人事採用研修教育経理財務税務法務総務広報技術開発設計製造生産物流倉庫在庫販売購買顧客"
            "社員部長課長係長担当役員株主取締役監査会計年度月日時分週間前後上下左右内外新旧高低大小長短"
            "重要緊急確認承認申請届出変更中止延期完了開始終了提出受付回答質問説明案内通知連絡相談対応");
        const QString kana = QStringLiteral("のにをはがでとからまでより");
        QSet<QString> seen;
        while (words.size() < 4000) {
            const int length = 2 + int(random.bounded(3));
            QString word;
            for (int i = 0; i < length; ++i)
                word += kanji.at(int(random.bounded(int(kanji.size()))));
            if (!seen.contains(word)) {
                seen.insert(word);
                words.append(word);
            }
        }
        double sum = 0;
        for (int i = 0; i < words.size(); ++i) {
            sum += 1.0 / std::pow(double(i + 1), 0.9);
            cumulative.push_back(sum);
        }
        particles = kana;
    }
    QString pick(QRandomGenerator &random) const
    {
        const double at = random.generateDouble() * cumulative.back();
        const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), at);
        return words.at(int(it - cumulative.begin()));
    }
    QString particles;
};

QString documentText(const Vocabulary &vocabulary, QRandomGenerator &random, int bytes)
{
    // Kanji and kana are three bytes each in UTF-8.
    QString text;
    int line = 0;
    while (text.size() * 3 < bytes) {
        text += vocabulary.pick(random);
        text += vocabulary.particles.at(int(random.bounded(int(vocabulary.particles.size()))));
        if (++line % 12 == 0)
            text += QStringLiteral("。\n");
    }
    return text;
}

void insertDocuments(Connection &connection, int count)
{
    using namespace FirebirdClient;
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement insert(transaction, QStringLiteral(
        "insert into DOCUMENTS (ID, REGISTERED_DATE, FILE_NAME, USER_NAME) values (:ID, :D, :F, 'bench')"));
    ParameterValues params;
    for (int id = 1; id <= count; ++id) {
        params.set(QStringLiteral("ID"), id);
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
    PreparedStatement insert(transaction, QStringLiteral(
        "insert into DOCUMENT_CONTENT (ID, STATE, CONTENT) values (:ID, 1, :CONTENT)"));
    for (const auto &entry : entries) {
        ParameterValues params;
        params.set(QStringLiteral("ID"), entry.id);
        params.set(QStringLiteral("CONTENT"), entry.text.toUtf8());
        insert.execute(params);
    }
    transaction.commit();
}

qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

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
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate();
        }
        painter.drawImage(QRect(100, 200, 1000, 1000), noise);
        painter.end();
        painter.begin(&writer);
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
    insert.fetch();
    const int id = insert.value(0).toInt();
    transaction.commit();
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int documents = 100000;
    if (args.contains(QStringLiteral("--smoke")))
        documents = 2000;
    const qsizetype at = args.indexOf(QStringLiteral("--documents"));
    if (at >= 0 && at + 1 < args.size())
        documents = args.at(at + 1).toInt();
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    const bool buildOnly = only >= 0 && only + 1 < args.size() && args.at(only + 1) == QLatin1String("build");
    ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT));
    const int textBytes = 5 * 1024;
    const int batch = 2000;

    QRandomGenerator random(18);
    const Vocabulary vocabulary(random);
    TestDatabase indexed;
    TestDatabase plain;
    insertDocuments(indexed.check(), documents);
    insertDocuments(plain.check(), documents);
    indexed.exec(QStringLiteral("alter table DOCUMENTS alter column ID restart with %1").arg(documents));
    indexed.check().close();
    plain.check().close();
    const qint64 indexedBefore = fileSize(indexed.path());
    const qint64 plainBefore = fileSize(plain.path());

    std::printf("content bench: %d documents of %d bytes of text\n", documents, textBytes);
    qint64 textTotal = 0;
    double buildMs = 0;
    for (int first = 1; first <= documents; first += batch) {
        QList<ContentIndex::Entry> entries;
        for (int id = first; id < first + batch && id <= documents; ++id) {
            QString text = documentText(vocabulary, random, textBytes);
            // Specific terms, as most searches are: in 1 % and 0.1 % of the
            // documents, from characters the vocabulary does not use.
            if (id % 100 == 7)
                text.insert(text.size() / 2, QStringLiteral("稟議書"));
            if (id % 1000 == 3)
                text.insert(text.size() / 3, QStringLiteral("棚卸"));
            textTotal += text.toUtf8().size();
            entries.append({id, State::Text, text, {}});
        }
        storeTextsOnly(plain.check(), entries);
        QElapsedTimer timer;
        timer.start();
        ContentIndex::store(indexed.check(), entries);
        buildMs += msSince(timer);
        std::fprintf(stderr, "\r%d / %d", std::min(first + batch - 1, documents), documents);
    }
    std::fprintf(stderr, "\n");
    QElapsedTimer compactTimer;
    compactTimer.start();
    ContentIndex::compact(indexed.check());
    const double compactMs = msSince(compactTimer);
    indexed.check().close();
    plain.check().close();
    const double textMb = double(textTotal) / 1e6;
    const qint64 indexedGrowth = fileSize(indexed.path()) - indexedBefore;
    const qint64 plainGrowth = fileSize(plain.path()) - plainBefore;
    std::printf("build: %.1f MB of text stored and indexed in %.1f s = %.2f MB/s (then packed in %.1f s)\n",
                textMb, buildMs / 1000, textMb / (buildMs / 1000), compactMs / 1000);
    std::printf("growth: with index %.1f MB, text alone %.1f MB; index %.1f MB = %.2f x the text (%.1f MB)\n",
                indexedGrowth / 1e6, plainGrowth / 1e6, (indexedGrowth - plainGrowth) / 1e6,
                double(indexedGrowth - plainGrowth) / double(textTotal), textMb);
    if (buildOnly)
        return 0;

    // Words of two to four characters, common to rare, and the specific terms.
    QStringList queries;
    for (const int rank : {3, 40, 400, 3000}) {
        QString word = vocabulary.words.at(rank);
        queries.append(word);
    }
    queries.append(vocabulary.words.at(10).left(2));
    queries << QStringLiteral("稟議書") << QStringLiteral("棚卸");
    ContentQueries::Options options;
    options.maxResults = std::numeric_limits<int>::max();
    Connection &connection = indexed.check();
    bool allSame = true;
    for (const QString &word : queries) {
        QList<double> indexMs, likeMs;
        QList<int> byIndex, byLike;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            const auto found = ContentQueries::search(connection, word, options);
            indexMs.append(msSince(timer));
            byIndex.clear();
            for (const auto &hit : found.hits)
                byIndex.append(hit.id);
            timer.restart();
            byLike = ContentQueries::searchByLike(connection, word);
            likeMs.append(msSince(timer));
        }
        std::sort(byIndex.begin(), byIndex.end());
        std::sort(indexMs.begin(), indexMs.end());
        std::sort(likeMs.begin(), likeMs.end());
        const bool same = byIndex == byLike;
        allSame = allSame && same;
        std::printf("search %s (%lld chars): %lld documents, index %.1f ms, LIKE %.1f ms, ratio %.3f, same documents: %s\n",
                    word.toUtf8().constData(), qlonglong(word.size()), qlonglong(byIndex.size()), indexMs.at(1), likeMs.at(1),
                    indexMs.at(1) / likeMs.at(1), same ? "yes" : "NO");
    }

    // Intake of a 10 MB PDF: storing it, with and without extraction queued.
    const QByteArray pdf = tenMegabytePdf();
    QList<double> without, with;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        storeBlob(connection, pdf);
        without.append(msSince(timer));
        timer.restart();
        const int id = storeBlob(connection, pdf);
        BackgroundExtraction::instance().queue(connection, id);
        with.append(msSince(timer));
        BackgroundExtraction::instance().waitUntilIdle(120000);
    }
    std::sort(without.begin(), without.end());
    std::sort(with.begin(), with.end());
    std::printf("intake of a %.1f MB PDF: stored %.1f ms, stored with extraction queued %.1f ms, ratio %.2f\n",
                pdf.size() / 1e6, without.at(1), with.at(1), with.at(1) / without.at(1));
    return allSame ? 0 : 1;
}
