#include "content/ContentIndex.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentText.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace ContentIndex {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

// A posting row's bytes stay well inside the column.
constexpr qsizetype kPartBytes = 7900;

QString textBlock(Transaction &transaction, int id)
{
    PreparedStatement query(transaction, QStringLiteral("select TEXT_FILE from DOCUMENTS where ID = :ID"));
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    query.execute(params);
    return query.fetch() ? query.value(0).toString() : QString();
}

// Writes the postings of one new batch, a gram at a time.
class BatchWriter
{
public:
    explicit BatchWriter(Transaction &transaction)
        : m_transaction(transaction)
        , m_insert(transaction, QStringLiteral("insert into CONTENT_POSTINGS (GRAM, BATCH, PART, IDS) "
                                               "values (:GRAM, :BATCH, :PART, :IDS)"))
    {
        PreparedStatement next(transaction, QStringLiteral("select next value for CONTENT_BATCHES from RDB$DATABASE"));
        next.execute({});
        next.fetch();
        m_params.set(QStringLiteral("BATCH"), next.value(0).toInt());
    }
    int rows() const { return m_rows; }

    void add(qint64 gram, const QList<int> &ids)
    {
        m_params.set(QStringLiteral("GRAM"), qlonglong(gram));
        const QByteArray all = ContentText::encodeIds(ids);
        if (all.size() <= kPartBytes) {
            write(0, all);
            return;
        }
        // Long lists in parts, each starting from zero again.
        int part = 0;
        for (qsizetype from = 0; from < ids.size(); from += 1500)
            write(part++, ContentText::encodeIds(ids.mid(from, 1500)));
    }

private:
    void write(int part, const QByteArray &bytes)
    {
        m_params.set(QStringLiteral("PART"), part);
        m_params.set(QStringLiteral("IDS"), bytes);
        m_insert.execute(m_params);
        ++m_rows;
    }

    Transaction &m_transaction;
    PreparedStatement m_insert;
    ParameterValues m_params;
    int m_rows = 0;
};

int writeBatch(Transaction &transaction, const std::map<qint64, QList<int>> &postings)
{
    if (postings.empty())
        return 0;
    BatchWriter writer(transaction);
    for (const auto &[gram, ids] : postings)
        writer.add(gram, ids);
    return writer.rows();
}

void addGrams(std::map<qint64, QList<int>> &postings, int id, const QString &text)
{
    for (const qint64 gram : ContentText::textGrams(ContentText::normalized(text, true)))
        postings[gram].append(id);
}

} // namespace

bool available(Connection &connection)
{
    const auto rows = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('DOCUMENT_CONTENT', 'CONTENT_POSTINGS')"), {});
    return rows.rows.value(0).value(0).toInt() == 2;
}

int store(Connection &connection, QList<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement upsert(transaction, QStringLiteral(
        "update or insert into DOCUMENT_CONTENT (ID, STATE, REASON, CONTENT, CHANGED_AT) "
        "values (:ID, :STATE, :REASON, :CONTENT, :CHANGED_AT) matching (ID)"));
    std::map<qint64, QList<int>> postings;
    int previous = -1;
    for (const Entry &entry : entries) {
        if (entry.id == previous)
            continue;
        previous = entry.id;
        ParameterValues params;
        params.set(QStringLiteral("ID"), entry.id);
        params.set(QStringLiteral("STATE"), int(entry.state));
        params.set(QStringLiteral("REASON"), entry.reason.isEmpty() ? QVariant() : QVariant(entry.reason.left(200)));
        params.set(QStringLiteral("CONTENT"), entry.state == ContentExtraction::State::Text ? QVariant(entry.text.toUtf8()) : QVariant());
        params.set(QStringLiteral("CHANGED_AT"), QDateTime::currentDateTime());
        upsert.execute(params);
        const QString block = textBlock(transaction, entry.id);
        addGrams(postings, entry.id, entry.text + QLatin1Char('\n') + block);
    }
    const int rows = writeBatch(transaction, postings);
    transaction.commit();
    return rows;
}

void reindex(Connection &connection, int id)
{
    if (!available(connection))
        return;
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement query(transaction, QStringLiteral("select CONTENT from DOCUMENT_CONTENT where ID = :ID"));
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    query.execute(params);
    if (!query.fetch())
        return; // indexed once it is extracted
    const QString content = QString::fromUtf8(query.value(0).toByteArray());
    std::map<qint64, QList<int>> postings;
    addGrams(postings, id, content + QLatin1Char('\n') + textBlock(transaction, id));
    writeBatch(transaction, postings);
    transaction.commit();
}

void markWaiting(Connection &connection, int id)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    FirebirdClient::executeChange(connection, QStringLiteral(
        "update or insert into DOCUMENT_CONTENT (ID, STATE, CHANGED_AT) values (:ID, 0, current_timestamp) matching (ID)"), params);
}

QList<int> toExtract(Connection &connection, int afterId, int limit, bool retryFailed)
{
    ParameterValues params;
    params.set(QStringLiteral("AFTER"), afterId);
    params.set(QStringLiteral("RETRY"), retryFailed ? 1 : 0);
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select first %1 d.ID from DOCUMENTS d left join DOCUMENT_CONTENT c on c.ID = d.ID "
        "where d.ID > :AFTER and (c.ID is null or c.STATE = 0 or (c.STATE = 3 and :RETRY = 1)) order by d.ID").arg(limit), params);
    QList<int> ids;
    for (const auto &row : rows.rows)
        ids.append(row.value(0).toInt());
    return ids;
}

Counts counts(Connection &connection)
{
    Counts counts;
    counts.documents = FirebirdClient::fetchAll(connection, QStringLiteral("select count(*) from DOCUMENTS"), {}).rows.value(0).value(0).toInt();
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select STATE, count(*), sum(octet_length(CONTENT)) from DOCUMENT_CONTENT group by STATE"), {});
    int stored = 0;
    for (const auto &row : rows.rows) {
        const int count = row.value(1).toInt();
        stored += count;
        switch (row.value(0).toInt()) {
        case 0: counts.waiting += count; break;
        case 1: counts.text += count; counts.textBytes = row.value(2).toLongLong(); break;
        case 2: counts.noText += count; break;
        default: counts.failed += count; break;
        }
    }
    counts.waiting += counts.documents - stored;
    return counts;
}

ContentExtraction::State state(Connection &connection, int id, QString *reason)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral("select STATE, REASON from DOCUMENT_CONTENT where ID = :ID"), params);
    if (rows.rows.isEmpty())
        return ContentExtraction::State::Waiting;
    if (reason)
        *reason = rows.rows.at(0).value(1).toString();
    return ContentExtraction::State(rows.rows.at(0).value(0).toInt());
}

bool extractEntry(Connection &connection, int id, Entry *entry)
{
    // The stored file streams into a private temporary file for the child.
    QTemporaryDir dir;
    QString storedName;
    const QString path = dir.filePath(QStringLiteral("stored"));
    {
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
            throw std::runtime_error("no temporary folder for extraction");
        Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
        PreparedStatement query(transaction, QStringLiteral("select DATA_FILE, FILE_NAME from DOCUMENTS where ID = :ID"));
        ParameterValues params;
        params.set(QStringLiteral("ID"), id);
        query.execute(params);
        if (!query.fetch())
            return false;
        storedName = query.value(1).toString();
        if (!query.isNull(0)) {
            FirebirdClient::BlobReader reader(transaction, query.blobId(0));
            reader.readAll([&file](const char *data, qsizetype size) { file.write(data, size); });
        }
    }
    const ContentExtraction::Extracted extracted = ContentExtraction::extractFile(path, storedName);
    *entry = Entry{id, extracted.state, extracted.text, extracted.reason};
    return true;
}

ContentExtraction::State extractDocument(Connection &connection, int id)
{
    Entry entry;
    if (!extractEntry(connection, id, &entry))
        return ContentExtraction::State::Waiting; // gone meanwhile
    store(connection, {entry});
    return entry.state;
}

void compact(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    // Read in gram order and written merged one gram at a time, so only
    // one gram's list is held; the new batch's number is above every old one.
    BatchWriter writer(transaction);
    PreparedStatement last(transaction, QStringLiteral("select gen_id(CONTENT_BATCHES, 0) from RDB$DATABASE"));
    last.execute({});
    last.fetch();
    const int newBatch = last.value(0).toInt();
    ParameterValues old;
    old.set(QStringLiteral("NEW"), newBatch);
    {
        PreparedStatement all(transaction, QStringLiteral("select GRAM, IDS from CONTENT_POSTINGS where BATCH < :NEW order by GRAM"));
        all.execute(old);
        qint64 current = -1;
        QList<int> ids;
        const auto flush = [&] {
            if (current < 0)
                return;
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            writer.add(current, ids);
            ids.clear();
        };
        while (all.fetch()) {
            const qint64 gram = all.value(0).toLongLong();
            if (gram != current) {
                flush();
                current = gram;
            }
            ids.append(ContentText::decodeIds(all.value(1).toByteArray()));
        }
        flush();
    }
    PreparedStatement(transaction, QStringLiteral("delete from CONTENT_POSTINGS where BATCH < :NEW")).execute(old);
    transaction.commit();
}

} // namespace ContentIndex
