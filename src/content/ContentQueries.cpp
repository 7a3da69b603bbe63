#include "content/ContentQueries.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentText.h"

#include <algorithm>

namespace ContentQueries {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

QList<int> unite(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QList<int> intersect(const QList<int> &a, const QList<int> &b)
{
    QList<int> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

QList<int> postings(PreparedStatement &query, qint64 gram)
{
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(gram));
    query.execute(params);
    QList<int> ids;
    while (query.fetch()) {
        const QList<int> part = ContentText::decodeIds(query.value(0).toByteArray());
        ids.append(part);
    }
    return unite(ids);
}

int countAll(const QString &text, const QString &word)
{
    return int(ContentText::occurrences(text, word, 1000).size());
}

} // namespace

Found search(Connection &connection, const QString &query, const Options &options)
{
    Found found;
    found.words = ContentText::queryWords(query, options.foldKana);
    if (found.words.isEmpty())
        return found;
    Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
    PreparedStatement lookup(transaction, QStringLiteral("select IDS from CONTENT_POSTINGS where GRAM = :GRAM"));
    // The index folds kana, so it serves both kinds of query.
    QList<int> candidates;
    bool first = true;
    for (const QString &word : ContentText::queryWords(query, true)) {
        const QList<qint64> grams = ContentText::wordGrams(word);
        for (const qint64 gram : grams) {
            const QList<int> ids = postings(lookup, gram);
            candidates = first ? ids : intersect(candidates, ids);
            first = false;
            if (candidates.isEmpty())
                return found;
        }
    }
    found.candidates = int(candidates.size());

    // The phrase check on the texts themselves: also what keeps an index
    // row of an older batch from finding a document that no longer says it.
    // One statement run for each candidate: a long IN list costs more to
    // prepare than the rows cost to read.
    PreparedStatement texts(transaction, QStringLiteral(
        "select c.CONTENT, d.TEXT_FILE, d.REGISTERED_DATE from DOCUMENT_CONTENT c "
        "join DOCUMENTS d on d.ID = c.ID where c.ID = :ID"));
    ParameterValues params;
    for (const int id : candidates) {
        params.set(QStringLiteral("ID"), id);
        texts.execute(params);
        if (!texts.fetch())
            continue;
        const QString content = texts.isNull(0) ? QString() : QString::fromUtf8(texts.value(0).toByteArray());
        const QString block = texts.isNull(1) ? QString() : texts.value(1).toString();
        const QString normalContent = ContentText::normalized(content, options.foldKana);
        const QString normalBlock = block.isEmpty() ? QString() : ContentText::normalized(block, options.foldKana);
        int score = 0;
        bool all = true;
        for (const QString &word : found.words) {
            const int n = countAll(normalContent, word) + countAll(normalBlock, word);
            if (n == 0) {
                all = false;
                break;
            }
            score += n;
        }
        if (all)
            found.hits.append({id, score, texts.value(2).toDate()});
    }
    std::sort(found.hits.begin(), found.hits.end(), [](const Hit &a, const Hit &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.registered != b.registered)
            return a.registered > b.registered;
        return a.id > b.id;
    });
    found.total = int(found.hits.size());
    if (found.hits.size() > options.maxResults)
        found.hits.resize(options.maxResults);
    return found;
}

QList<int> searchByLike(Connection &connection, const QString &word)
{
    ParameterValues params;
    params.set(QStringLiteral("WORD"), QString(QLatin1Char('%') + word + QLatin1Char('%')).toUtf8());
    // CONTENT is UTF-8 bytes: the pattern is compared as bytes too.
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select ID from DOCUMENT_CONTENT where CONTENT like cast(:WORD as varchar(1000) character set octets) order by ID"), params);
    QList<int> ids;
    for (const auto &row : rows.rows)
        ids.append(row.value(0).toInt());
    return ids;
}

QList<Snippet> snippetsOf(const QString &content, const QString &textBlock, const QString &query,
                          const Options &options, int perWord)
{
    QList<Snippet> result;
    const QStringList words = ContentText::queryWords(query, options.foldKana);
    const auto scan = [&](const QString &source, bool inBlock) {
        if (source.isEmpty())
            return;
        const ContentText::Normalized normal = ContentText::normalize(source, options.foldKana);
        for (const QString &word : words) {
            for (const int at : ContentText::occurrences(normal.text, word, perWord)) {
                const int start = normal.origin.at(at);
                const int end = normal.origin.at(at + word.size() - 1) + 1;
                qsizetype lineStart = start;
                while (lineStart > 0 && source.at(lineStart - 1) != QLatin1Char('\n') && source.at(lineStart - 1) != QLatin1Char('\f'))
                    --lineStart;
                qsizetype lineEnd = end;
                while (lineEnd < source.size() && source.at(lineEnd) != QLatin1Char('\n') && source.at(lineEnd) != QLatin1Char('\f'))
                    ++lineEnd;
                // Long lines: about 60 characters either side.
                const qsizetype from = std::max<qsizetype>(lineStart, start - 60);
                const qsizetype to = std::min<qsizetype>(lineEnd, end + 60);
                Snippet snippet;
                snippet.line = source.mid(from, to - from);
                snippet.line.replace(QLatin1Char('\r'), QLatin1Char(' '));
                snippet.start = int(start - from);
                snippet.length = end - start;
                snippet.page = 1 + int(QStringView(source).left(start).count(QLatin1Char('\f')));
                snippet.inTextBlock = inBlock;
                result.append(snippet);
            }
        }
    };
    scan(content, false);
    scan(textBlock, true);
    return result;
}

QList<Snippet> snippets(Connection &connection, int id, const QString &query, const Options &options, int perWord)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select c.CONTENT, d.TEXT_FILE from DOCUMENTS d left join DOCUMENT_CONTENT c on c.ID = d.ID where d.ID = :ID"), params);
    if (rows.rows.isEmpty())
        return {};
    const QString content = QString::fromUtf8(rows.rows.at(0).value(0).toByteArray());
    const QString block = rows.rows.at(0).value(1).toString();
    return snippetsOf(content, block, query, options, perWord);
}

SearchQueries::SearchStatement resultStatement(const QList<Hit> &hits)
{
    SearchQueries::SearchStatement statement;
    QStringList marks;
    QString ranks = QStringLiteral(",");
    for (int i = 0; i < hits.size(); ++i) {
        const QString name = QStringLiteral("I%1").arg(i);
        marks.append(QLatin1Char(':') + name);
        statement.params.append({name, hits.at(i).id});
        ranks += QString::number(hits.at(i).id) + QLatin1Char(',');
    }
    if (marks.isEmpty()) {
        marks.append(QStringLiteral(":I0"));
        statement.params.append({QStringLiteral("I0"), -1});
    }
    statement.params.append({QStringLiteral("RANKS"), ranks});
    statement.lines << QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,REGISTERED_DATE,TEXT_FILE,")
                    << QStringLiteral("POSITION(',' || ID || ',' IN CAST(:RANKS AS VARCHAR(16000) CHARACTER SET ASCII)) AS CONTENT_RANK ")
                    << QStringLiteral("FROM DOCUMENTS ")
                    << QStringLiteral("WHERE ID IN (%1) ").arg(marks.join(QLatin1Char(',')))
                    << QStringLiteral("ORDER BY 6");
    return statement;
}

} // namespace ContentQueries
