#include "content/ContentIndex.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentPostings.h"
#include "content/ContentText.h"
#include "data/registration/HashQueries.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <queue>
#include <stdexcept>

namespace ContentIndex {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;
using ContentPostings::BatchBuilder;

// FUMIKURA_PROPERTIES: which posting format CONTENT_POSTINGS holds.
const QString kFormProperty = QStringLiteral("CONTENT_INDEX");
const QString kFormValue = QStringLiteral("GROUPED_ROWS");

// Documents indexed between writes of their postings (bounds the memory of
// a rebuild).
constexpr int kRebuildBatch = 2000;

// A merged batch's rows take the part numbers of the range its newest
// batch does not use, so they are written under that batch's number before
// its old rows go.
constexpr int kPartRange = 16384;

int nextBatch(Transaction &transaction)
{
    PreparedStatement next(transaction, QStringLiteral("select next value for CONTENT_BATCHES from RDB$DATABASE"));
    next.execute({});
    next.fetch();
    return next.value(0).toInt();
}

// Inserts posting rows of one batch with one prepared statement.
class RowWriter
{
public:
    RowWriter(Transaction &transaction, int batch, int partBase = 0)
        : m_insert(transaction, QStringLiteral("insert into CONTENT_POSTINGS (GRAM, BATCH, PART, IDS) "
                                               "values (:GRAM, :BATCH, :PART, :IDS)"))
        , m_partBase(partBase)
    {
        m_params.set(QStringLiteral("BATCH"), batch);
    }
    void write(qint64 gram, int part, const std::string &bytes)
    {
        if (part >= kPartRange)
            throw std::length_error("more index rows for one character pair than a batch holds");
        m_params.set(QStringLiteral("GRAM"), qlonglong(gram));
        m_params.set(QStringLiteral("PART"), m_partBase + part);
        m_params.set(QStringLiteral("IDS"), QByteArray(bytes.data(), qsizetype(bytes.size())));
        m_insert.execute(m_params);
        ++m_rows;
    }
    int rows() const { return m_rows; }

private:
    PreparedStatement m_insert;
    ParameterValues m_params;
    int m_partBase = 0;
    int m_rows = 0;
};

// Rows of several batches read in key order, written merged a gram at a
// time; entries skip() refuses go. A row's key is its first gram, so every
// gram below it is complete once it comes: only about a row a batch is held.
class GramMerge
{
public:
    GramMerge(RowWriter &writer, const std::function<bool(int id, int batch)> &skip)
        : m_writer(writer)
        , m_skip(skip)
        , m_grouper([this](qint64 key, int part, std::string &&bytes) { m_writer.write(key, part, bytes); })
    {
    }
    void add(qint64 key, int batch, const QByteArray &bytes)
    {
        flushBelow(key);
        const auto skip = [this, batch](int id) { return m_skip(id, batch); };
        if (key < 0) {
            ContentPostings::decode(bytes, false, m_pending[key], skip);
            return;
        }
        ContentPostings::forEachGram(key, bytes, [&](qint64 gram, QByteArrayView entries) {
            ContentPostings::decode(entries, ContentPostings::isPair(gram), m_pending[gram], skip);
            return true;
        });
    }
    void flush()
    {
        flushBelow(std::numeric_limits<qint64>::max());
        m_grouper.finish();
    }

private:
    void flushBelow(qint64 key)
    {
        while (!m_pending.empty() && m_pending.begin()->first < key) {
            auto first = m_pending.begin();
            const qint64 gram = first->first;
            ContentPostings::List &entries = first->second;
            entries.sortById();
            const bool pair = ContentPostings::isPair(gram);
            for (qsizetype i = 0; i < entries.size(); ++i)
                m_encoder.append(entries.ids[i], entries.counts[i],
                                 pair ? entries.positions.data() + entries.offsets[i] : nullptr);
            std::vector<std::string> parts = m_encoder.take();
            if (gram < 0) {
                int part = 0;
                for (const std::string &bytes : parts)
                    m_writer.write(gram, part++, bytes);
            } else {
                m_grouper.add(gram, std::move(parts));
            }
            m_pending.erase(first);
        }
    }

    RowWriter &m_writer;
    std::function<bool(int, int)> m_skip;
    std::map<qint64, ContentPostings::List> m_pending;
    ContentPostings::GramEncoder m_encoder;
    ContentPostings::RowGrouper m_grouper;
};

int writeBatch(Transaction &transaction, BatchBuilder &builder)
{
    const std::vector<BatchBuilder::Row> rows = builder.finish();
    if (rows.empty())
        return 0;
    RowWriter writer(transaction, nextBatch(transaction));
    for (const BatchBuilder::Row &row : rows)
        writer.write(row.gram, row.part, row.bytes);
    return writer.rows();
}

// What the index holds of a document: its file's text and its text block,
// normalised without folding kana (a query folds by looking up both kinds).
QString indexedText(const QString &content, const QString &block)
{
    // Apart, so no word runs from the one into the other.
    return ContentText::normalized(content, false) + QLatin1Char(' ') + ContentText::normalized(block, false);
}

// A registration date as the column holds it: a DATE, or the text
// "yyyy/mm/dd" of an older database.
QDate registeredDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    const QString text = value.toString().left(10);
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
    return date.isValid() ? date : QDate::fromString(text, Qt::ISODate);
}

// The fields of DOCUMENTS the index takes besides the file's text.
class DocumentFields
{
public:
    explicit DocumentFields(Transaction &transaction)
        : m_query(transaction, QStringLiteral("select TEXT_FILE, REGISTERED_DATE from DOCUMENTS where ID = :ID"))
    {
    }
    // False when the document is gone.
    bool read(int id)
    {
        m_params.set(QStringLiteral("ID"), id);
        m_query.execute(m_params);
        if (!m_query.fetch()) {
            block.clear();
            registered = {};
            return false;
        }
        block = m_query.value(0).toString();
        registered = registeredDate(m_query.value(1));
        return true;
    }
    QString block;
    QDate registered;

private:
    PreparedStatement m_query;
    ParameterValues m_params;
};

void recordForm(Transaction &transaction)
{
    ParameterValues params;
    params.set(QStringLiteral("NAME"), kFormProperty);
    params.set(QStringLiteral("FORM"), kFormValue);
    PreparedStatement(transaction, QStringLiteral("update or insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, PROPERTY_VALUE) "
                                                  "values (:NAME, :FORM) matching (PROPERTY_NAME)"))
        .execute(params);
}

// Content rows of documents that are gone, and rows for documents that
// have none (waiting); counted or, with fix, changed.
Strays rowStrays(Transaction &transaction, bool fix)
{
    Strays found;
    PreparedStatement orphans(
        transaction,
        QStringLiteral(
            "select count(*) from DOCUMENT_CONTENT c where not exists (select 1 from DOCUMENTS d where d.ID = c.ID)"));
    orphans.execute({});
    orphans.fetch();
    found.contentRows = orphans.value(0).toInt();
    PreparedStatement missing(
        transaction,
        QStringLiteral(
            "select count(*) from DOCUMENTS d where not exists (select 1 from DOCUMENT_CONTENT c where c.ID = d.ID)"));
    missing.execute({});
    missing.fetch();
    found.withoutRow = missing.value(0).toInt();
    if (fix && found.contentRows > 0)
        PreparedStatement(
            transaction,
            QStringLiteral(
                "delete from DOCUMENT_CONTENT c where not exists (select 1 from DOCUMENTS d where d.ID = c.ID)"))
            .execute({});
    if (fix && found.withoutRow > 0)
        PreparedStatement(
            transaction,
            QStringLiteral(
                "insert into DOCUMENT_CONTENT (ID, STATE, CHANGED_AT) select d.ID, 0, current_timestamp from DOCUMENTS d "
                "where not exists (select 1 from DOCUMENT_CONTENT c where c.ID = d.ID)"))
            .execute({});
    return found;
}

// Documents whose index entries count (listed with their date in the batch
// that holds them) but that are no longer in DOCUMENTS, ascending.
std::vector<int> goneButIndexed(Transaction &transaction)
{
    const QHash<int, int> current = currentBatches(transaction);
    PreparedStatement dates(
        transaction, QStringLiteral("select BATCH, IDS from CONTENT_POSTINGS where GRAM = :GRAM order by BATCH, PART"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kDocumentDates));
    dates.execute(params);
    ContentPostings::List indexed;
    while (dates.fetch()) {
        const int batch = dates.value(0).toInt();
        ContentPostings::decode(dates.value(1).toByteArray(), false, indexed,
                                [&current, batch](int id) { return current.value(id, batch) != batch; });
    }
    indexed.sortById();
    std::vector<int> documents;
    PreparedStatement all(transaction, QStringLiteral("select ID from DOCUMENTS order by ID"));
    all.execute({});
    while (all.fetch())
        documents.push_back(all.value(0).toInt());
    std::vector<int> gone;
    std::set_difference(indexed.ids.begin(), indexed.ids.end(), documents.begin(), documents.end(),
                        std::back_inserter(gone));
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    return gone;
}


// A batch whose documents' texts a search reads: it lists them (GRAM -1)
// and is marked as not indexed (GRAM -3); nothing else.
void writeWaitingBatch(Transaction &transaction, const std::vector<int> &ids)
{
    if (ids.empty())
        return;
    RowWriter writer(transaction, nextBatch(transaction));
    for (const qint64 key : {ContentPostings::kBatchDocuments, ContentPostings::kTextNotIndexed}) {
        ContentPostings::GramEncoder names;
        for (const int id : ids)
            names.append(id, 1, nullptr);
        int part = 0;
        for (const std::string &bytes : names.take())
            writer.write(key, part++, bytes);
    }
}

// The batches marked as not indexed, ascending.
std::vector<int> waitingBatches(Transaction &transaction)
{
    PreparedStatement query(
        transaction, QStringLiteral("select distinct BATCH from CONTENT_POSTINGS where GRAM = :GRAM order by BATCH"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kTextNotIndexed));
    query.execute(params);
    std::vector<int> batches;
    while (query.fetch())
        batches.push_back(query.value(0).toInt());
    return batches;
}

// The documents current in one of the waiting batches, ascending.
std::vector<int> waitingIds(const std::vector<int> &batches, const QHash<int, int> &current)
{
    std::vector<int> ids;
    for (auto it = current.begin(); it != current.end(); ++it) {
        if (std::binary_search(batches.begin(), batches.end(), it.value()))
            ids.push_back(it.key());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The content rows' times of a list ",id,id,…," (those that have a row).
const char *const kChangedTimesBlock =
    "EXECUTE BLOCK (IDS VARCHAR(16000) CHARACTER SET ASCII = :IDS) "
    "RETURNS (ID TYPE OF COLUMN DOCUMENT_CONTENT.ID, CHANGED_AT TYPE OF COLUMN DOCUMENT_CONTENT.CHANGED_AT) AS "
    "DECLARE FROM_AT INTEGER = 2; DECLARE TO_AT INTEGER; DECLARE WANTED INTEGER; "
    "BEGIN "
    "  TO_AT = POSITION(',', IDS, FROM_AT); "
    "  WHILE (TO_AT > 0) DO BEGIN "
    "    WANTED = CAST(SUBSTRING(IDS FROM FROM_AT FOR TO_AT - FROM_AT) AS INTEGER); "
    "    FOR SELECT c.ID, c.CHANGED_AT FROM DOCUMENT_CONTENT c WHERE c.ID = : WANTED "
    "        INTO : ID, : CHANGED_AT DO SUSPEND; "
    "    FROM_AT = TO_AT + 1; "
    "    TO_AT = POSITION(',', IDS, FROM_AT); "
    "  END "
    "END";
// Ids in one such list, well inside its length.
constexpr size_t kIdsAStatement = 1000;

// The part numbers a batch's new rows take: the range its present rows
// do not use, so they are written under its number before the old ones go.
int freePartBase(Transaction &transaction, int batch)
{
    PreparedStatement base(
        transaction, QStringLiteral("select min(PART) from CONTENT_POSTINGS where GRAM = :GRAM and BATCH = :BATCH"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kBatchDocuments));
    params.set(QStringLiteral("BATCH"), batch);
    base.execute(params);
    base.fetch();
    return base.value(0).toInt() >= kPartRange ? 0 : kPartRange;
}

// Removes a batch's rows, or with keepBase >= 0 those outside the part
// range that begins there.
void dropBatchRows(Transaction &transaction, int batch, int keepBase = -1)
{
    ParameterValues params;
    params.set(QStringLiteral("BATCH"), batch);
    if (keepBase < 0) {
        PreparedStatement(transaction, QStringLiteral("delete from CONTENT_POSTINGS where BATCH = :BATCH"))
            .execute(params);
        return;
    }
    params.set(QStringLiteral("LOW"), keepBase);
    params.set(QStringLiteral("HIGH"), keepBase + kPartRange - 1);
    PreparedStatement(transaction, QStringLiteral("delete from CONTENT_POSTINGS where BATCH = :BATCH and "
                                                  "(PART < :LOW or PART > :HIGH)"))
        .execute(params);
}

// The waiting texts indexed as one batch, under the number of the newest
// batch that holds them (so a document indexed again meanwhile, in a newer
// batch, keeps that entry), when at least minimum wait.
bool indexWaiting(Transaction &transaction, int minimum)
{
    const std::vector<int> batches = waitingBatches(transaction);
    if (batches.empty())
        return false;
    // Counted before any text is read: most calls find too few.
    const std::vector<int> ids = waitingIds(batches, currentBatches(transaction));
    if (int(ids.size()) < minimum)
        return false;
    const QList<WaitingText> texts = textsOf(transaction, ids);
    // Documents deleted or indexed again since are listed by a newer batch.
    const int target = batches.back();
    const int base = texts.isEmpty() ? -1 : freePartBase(transaction, target);
    if (!texts.isEmpty()) {
        BatchBuilder builder;
        for (const WaitingText &text : texts)
            builder.add(text.id, text.text, text.registered);
        RowWriter writer(transaction, target, base);
        for (const BatchBuilder::Row &row : builder.finish())
            writer.write(row.gram, row.part, row.bytes);
    }
    for (const int batch : batches)
        dropBatchRows(transaction, batch, batch == target ? base : -1);
    return true;
}

} // namespace

Form form(Connection &connection)
{
    const auto rows = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select count(*), sum(iif(RDB$RELATION_NAME = 'FUMIKURA_PROPERTIES', 1, 0)) from RDB$RELATIONS "
                       "where RDB$RELATION_NAME in ('DOCUMENT_CONTENT', 'CONTENT_POSTINGS', 'FUMIKURA_PROPERTIES')"), {});
    const int tables = rows.rows.value(0).value(0).toInt();
    const bool properties = rows.rows.value(0).value(1).toInt() == 1;
    if (tables - int(properties) < 2)
        return Form::Missing;
    if (!properties)
        return Form::Older;
    ParameterValues params;
    params.set(QStringLiteral("NAME"), kFormProperty);
    const auto value = FirebirdClient::fetchAll(
        connection, QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES where PROPERTY_NAME = :NAME"), params);
    return value.rows.value(0).value(0).toString() == kFormValue ? Form::Current : Form::Older;
}

bool available(Connection &connection)
{
    return form(connection) == Form::Current;
}

bool recordFormIfEmpty(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement any(
        transaction,
        QStringLiteral(
            "select iif(exists(select 1 from CONTENT_POSTINGS) or exists(select 1 from DOCUMENT_CONTENT where STATE <> 0), 1, 0) "
            "from RDB$DATABASE"));
    any.execute({});
    any.fetch();
    if (any.value(0).toInt() != 0)
        return false;
    recordForm(transaction);
    transaction.commit();
    return true;
}

int rebuild(Connection &connection, const std::function<void(int, int)> &progress)
{
    // An index of an earlier form lacks the index that finds a batch's row
    // of a gram.
    const auto lookupIndex = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'IX_CONTENT_POSTINGS_BATCH_GRAM'"), {});
    if (lookupIndex.rows.value(0).value(0).toInt() == 0) {
        // Statements kept prepared on the table would hold it.
        connection.forgetKeptStatements();
        FirebirdClient::executeChange(
            connection,
            QStringLiteral("CREATE DESCENDING INDEX IX_CONTENT_POSTINGS_BATCH_GRAM ON CONTENT_POSTINGS (BATCH, GRAM)"),
            {});
    }
    Transaction transaction(connection, Transaction::Kind::Write);
    rowStrays(transaction, true);
    PreparedStatement(transaction, QStringLiteral("delete from CONTENT_POSTINGS")).execute({});
    PreparedStatement count(transaction, QStringLiteral("select count(*) from DOCUMENT_CONTENT where STATE <> 0"));
    count.execute({});
    count.fetch();
    const int total = count.value(0).toInt();
    PreparedStatement all(transaction, QStringLiteral(
        "select c.ID, c.CONTENT, d.TEXT_FILE, d.REGISTERED_DATE from DOCUMENT_CONTENT c join DOCUMENTS d on d.ID = c.ID "
        "where c.STATE <> 0 order by c.ID"));
    all.execute({});
    BatchBuilder builder;
    int done = 0;
    while (all.fetch()) {
        const QString content = all.isNull(1) ? QString() : QString::fromUtf8(all.value(1).toByteArray());
        builder.add(all.value(0).toInt(), indexedText(content, all.isNull(2) ? QString() : all.value(2).toString()),
                    registeredDate(all.value(3)));
        if (++done % kRebuildBatch == 0) {
            writeBatch(transaction, builder);
            if (progress)
                progress(done, total);
        }
    }
    writeBatch(transaction, builder);
    recordForm(transaction);
    transaction.commit();
    return done;
}

QHash<int, int> currentBatches(FirebirdClient::Transaction &transaction)
{
    QHash<int, int> current;
    PreparedStatement query(transaction, QStringLiteral(
        "select BATCH, IDS from CONTENT_POSTINGS where GRAM = :GRAM order by BATCH desc, PART"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kBatchDocuments));
    query.execute(params);
    ContentPostings::List listed;
    while (query.fetch()) {
        const int batch = query.value(0).toInt();
        listed = {};
        ContentPostings::decode(query.value(1).toByteArray(), false, listed);
        for (const int id : listed.ids)
            current.insert(id, std::max(batch, current.value(id, batch)));
    }
    return current;
}

QHash<int, int> searchBatches(FirebirdClient::Transaction &transaction)
{
    // Each batch's list is ascending: merged, documents listed twice show
    // up side by side without a table of every document.
    PreparedStatement query(
        transaction,
        QStringLiteral(
            "select BATCH, GRAM, IDS from CONTENT_POSTINGS where GRAM in (-1, -2, -3) order by BATCH, GRAM, PART"));
    query.execute({});
    struct Listed
    {
        int batch = 0;
        std::vector<int> ids;
    };
    std::vector<Listed> lists;
    std::vector<int> postingBatches;
    std::vector<int> waiting;
    ContentPostings::List decoded;
    while (query.fetch()) {
        const int batch = query.value(0).toInt();
        const qint64 gram = query.value(1).toLongLong();
        if (gram == ContentPostings::kDocumentDates) {
            if (postingBatches.empty() || postingBatches.back() != batch)
                postingBatches.push_back(batch);
        } else if (gram == ContentPostings::kTextNotIndexed) {
            if (waiting.empty() || waiting.back() != batch)
                waiting.push_back(batch);
        } else {
            if (lists.empty() || lists.back().batch != batch)
                lists.push_back({batch, {}});
            decoded = {};
            ContentPostings::decode(query.value(2).toByteArray(), false, decoded);
            lists.back().ids.insert(lists.back().ids.end(), decoded.ids.begin(), decoded.ids.end());
        }
    }
    // A batch with entries but no list (a whole rewrite) holds entries of
    // documents every later batch may list again: all of those count.
    int unlisted = 0;
    for (const int batch : postingBatches) {
        if (std::none_of(lists.begin(), lists.end(), [batch](const Listed &l) { return l.batch == batch; }))
            unlisted = std::max(unlisted, batch);
    }
    QHash<int, int> current;
    using Head = std::pair<int, size_t>; // id, list
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    std::vector<size_t> at(lists.size(), 0);
    for (size_t k = 0; k < lists.size(); ++k) {
        if (!lists[k].ids.empty())
            heads.emplace(lists[k].ids.front(), k);
    }
    while (!heads.empty()) {
        const int id = heads.top().first;
        int newest = 0, times = 0;
        bool inWaiting = false;
        while (!heads.empty() && heads.top().first == id) {
            const size_t k = heads.top().second;
            heads.pop();
            newest = std::max(newest, lists[k].batch);
            ++times;
            inWaiting = inWaiting || std::binary_search(waiting.begin(), waiting.end(), lists[k].batch);
            // A list may name a document twice (its entries went on).
            while (at[k] < lists[k].ids.size() && lists[k].ids[at[k]] == id)
                ++at[k];
            if (at[k] < lists[k].ids.size())
                heads.emplace(lists[k].ids[at[k]], k);
        }
        if (times > 1 || inWaiting || (unlisted != 0 && newest > unlisted))
            current.insert(id, newest);
    }
    return current;
}

int store(Connection &connection, QList<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement upsert(transaction, QStringLiteral(
        "update or insert into DOCUMENT_CONTENT (ID, STATE, REASON, CONTENT, CHANGED_AT) "
        "values (:ID, :STATE, :REASON, :CONTENT, :CHANGED_AT) matching (ID)"));
    DocumentFields fields(transaction);
    const bool together = entries.size() >= kTextsIndexedTogether;
    BatchBuilder builder;
    std::vector<int> stored;
    ParameterValues params;
    const QDateTime now = QDateTime::currentDateTime();
    const bool hashes = HashQueries::available(transaction);
    for (const Entry &entry : entries) {
        if (!stored.empty() && entry.id == stored.back())
            continue;
        // Deleted meanwhile: nothing of it comes back.
        if (!fields.read(entry.id))
            continue;
        params.set(QStringLiteral("ID"), entry.id);
        params.set(QStringLiteral("STATE"), int(entry.state));
        params.set(QStringLiteral("REASON"), entry.reason.isEmpty() ? QVariant() : QVariant(entry.reason.left(200)));
        params.set(QStringLiteral("CONTENT"), entry.state == ContentExtraction::State::Text ? QVariant(entry.text.toUtf8()) : QVariant());
        params.set(QStringLiteral("CHANGED_AT"), now);
        upsert.execute(params);
        if (hashes && !entry.sha256.isEmpty())
            HashQueries::storeHash(transaction, entry.id, entry.sha256);
        stored.push_back(entry.id);
        if (together)
            builder.add(entry.id, indexedText(entry.text, fields.block), fields.registered);
    }
    int rows = 0;
    if (together) {
        rows = writeBatch(transaction, builder);
    } else {
        // A row or two instead of one per character pair: a search reads
        // these texts until the background indexes them together.
        writeWaitingBatch(transaction, stored);
        rows = stored.empty() ? 0 : 2;
    }
    transaction.commit();
    return rows;
}

void reindex(Connection &connection, int id)
{
    if (!available(connection))
        return;
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement query(transaction, QStringLiteral("select 1 from DOCUMENT_CONTENT where ID = :ID"));
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    query.execute(params);
    if (!query.fetch())
        return; // indexed once it is extracted
    writeWaitingBatch(transaction, {id});
    transaction.commit();
}

QList<WaitingText> waitingTexts(FirebirdClient::Transaction &transaction, const QHash<int, int> &current)
{
    return waitingTexts(transaction, current, waitingDocuments(transaction, current));
}

std::vector<int> waitingDocuments(FirebirdClient::Transaction &transaction, const QHash<int, int> &current)
{
    return waitingIds(waitingBatches(transaction), current);
}

QList<WaitingText> waitingTexts(FirebirdClient::Transaction &transaction, const QHash<int, int> &current,
                                const std::vector<int> &ids)
{
    // Every search reads them: each is normalised once a process and kept
    // while the database, its batch and its content row's time stay.
    struct Kept
    {
        QString database;
        int batch = 0;
        QDateTime changed;
        WaitingText text;
    };
    static QMutex lock;
    static QHash<int, Kept> kept;
    if (ids.empty())
        return {};
    const QString database = transaction.connection().databaseName();
    // The times of all of them in one statement, a list at a time.
    PreparedStatement changed(transaction, QString::fromLatin1(kChangedTimesBlock), PreparedStatement::Reuse::Kept);
    ParameterValues params;
    QList<WaitingText> texts;
    std::vector<int> unknown;
    std::vector<std::pair<int, QDateTime>> stamps;
    QMutexLocker locked(&lock);
    for (size_t from = 0; from < ids.size(); from += kIdsAStatement) {
        QString list = QStringLiteral(",");
        for (size_t i = from; i < std::min(ids.size(), from + kIdsAStatement); ++i)
            list += QString::number(ids[i]) + QLatin1Char(',');
        params.set(QStringLiteral("IDS"), list);
        changed.execute(params);
        while (changed.fetch()) {
            const int id = changed.value(0).toInt();
            const QDateTime at = changed.value(1).toDateTime();
            const auto found = kept.constFind(id);
            if (found != kept.cend() && found->database == database && found->batch == current.value(id)
                && found->changed == at) {
                texts.append(found->text);
            } else {
                unknown.push_back(id);
                stamps.emplace_back(id, at);
            }
        }
    }
    std::sort(texts.begin(), texts.end(), [](const WaitingText &a, const WaitingText &b) { return a.id < b.id; });
    if (unknown.empty())
        return texts;
    if (kept.size() > 4 * kTextsIndexedTogether)
        kept.clear();
    const QList<WaitingText> read = textsOf(transaction, unknown);
    for (const WaitingText &text : read) {
        const auto stamp =
            std::find_if(stamps.begin(), stamps.end(), [&text](const auto &s) { return s.first == text.id; });
        kept.insert(text.id, {database, current.value(text.id), stamp->second, text});
        texts.append(text);
    }
    std::sort(texts.begin(), texts.end(), [](const WaitingText &a, const WaitingText &b) { return a.id < b.id; });
    return texts;
}

QList<WaitingText> textsOf(FirebirdClient::Transaction &transaction, const std::vector<int> &ids)
{
    QList<WaitingText> texts;
    PreparedStatement query(
        transaction,
        QStringLiteral(
            "select c.CONTENT, d.TEXT_FILE, d.REGISTERED_DATE from DOCUMENT_CONTENT c join DOCUMENTS d on d.ID = c.ID "
            "where c.ID = :ID"));
    ParameterValues params;
    for (const int id : ids) {
        params.set(QStringLiteral("ID"), id);
        query.execute(params);
        if (!query.fetch())
            continue;
        const QString content = query.isNull(0) ? QString() : QString::fromUtf8(query.value(0).toByteArray());
        texts.append({id, indexedText(content, query.isNull(1) ? QString() : query.value(1).toString()),
                      registeredDate(query.value(2))});
    }
    return texts;
}

bool indexWaitingTexts(Connection &connection, int minimum)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    if (!indexWaiting(transaction, minimum))
        return false;
    transaction.commit();
    return true;
}

void markWaiting(Connection &connection, int id)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    FirebirdClient::executeChange(connection, QStringLiteral(
        "update or insert into DOCUMENT_CONTENT (ID, STATE, CHANGED_AT) values (:ID, 0, current_timestamp) matching (ID)"), params);
}

QList<int> waiting(Connection &connection)
{
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select c.ID from DOCUMENT_CONTENT c join DOCUMENTS d on d.ID = c.ID where c.STATE = 0 order by c.ID"), {});
    QList<int> ids;
    for (const auto &row : rows.rows)
        ids.append(row.value(0).toInt());
    return ids;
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

Pending pending(Connection &connection)
{
    Pending pending;
    const auto rows = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select STATE, count(*) from DOCUMENT_CONTENT where STATE = 0 or STATE = 3 group by STATE"), {});
    for (const auto &row : rows.rows)
        (row.value(0).toInt() == 0 ? pending.waiting : pending.failed) = row.value(1).toInt();
    return pending;
}

Strays strays(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
    Strays found = rowStrays(transaction, false);
    found.indexed = int(goneButIndexed(transaction).size());
    return found;
}

Strays repair(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    Strays found = rowStrays(transaction, true);
    const std::vector<int> gone = goneButIndexed(transaction);
    found.indexed = int(gone.size());
    if (!gone.empty()) {
        // As a deletion does: a batch that names them and holds nothing.
        ContentPostings::GramEncoder names;
        for (const int id : gone)
            names.append(id, 1, nullptr);
        RowWriter writer(transaction, nextBatch(transaction));
        int part = 0;
        for (const std::string &bytes : names.take())
            writer.write(ContentPostings::kBatchDocuments, part++, bytes);
    }
    transaction.commit();
    return found;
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
    ContentExtraction::WorkFolder dir;
    QString storedName;
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
            reader.readAll([&file, &hash](const char *data, qsizetype size) {
                file.write(data, size);
                hash.addData(QByteArrayView(data, size));
            });
        }
    }
    const ContentExtraction::Extracted extracted = ContentExtraction::extractFile(path, storedName);
    *entry = Entry{id, extracted.state, extracted.text, extracted.reason, hash.result().toHex()};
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

namespace {

// Reads the rows a merge deleted, so the engine frees their space now
// (cooperative garbage collection) for the next rows to take, instead of
// the file growing by every merge.
void collectGarbage(Connection &connection, const QString &countSql, const ParameterValues &params)
{
    Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
    PreparedStatement count(transaction, countSql);
    count.execute(params);
    count.fetch();
    transaction.commit();
}

int mergeLevel(int documents)
{
    int level = 0;
    for (; documents >= kMergeWidth; documents /= kMergeWidth)
        ++level;
    return level;
}

// The oldest kMergeWidth batches of the lowest level that has as many,
// ascending; empty when no level has. A batch that lists no documents (a
// whole rewrite) is never among them.
std::vector<int> mergeCandidates(Transaction &transaction)
{
    PreparedStatement query(
        transaction, QStringLiteral("select BATCH, IDS from CONTENT_POSTINGS where GRAM = :GRAM order by BATCH, PART"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kBatchDocuments));
    query.execute(params);
    std::vector<std::pair<int, int>> batches; // batch, documents listed
    while (query.fetch()) {
        const int batch = query.value(0).toInt();
        ContentPostings::List listed;
        ContentPostings::decode(query.value(1).toByteArray(), false, listed);
        if (batches.empty() || batches.back().first != batch)
            batches.emplace_back(batch, 0);
        batches.back().second += int(listed.size());
    }
    // Batches waiting to be indexed have no entries to merge.
    const std::vector<int> waiting = waitingBatches(transaction);
    std::map<int, std::vector<int>> byLevel;
    for (const auto &[batch, documents] : batches) {
        if (!std::binary_search(waiting.begin(), waiting.end(), batch))
            byLevel[mergeLevel(documents)].push_back(batch);
    }
    for (auto &[level, list] : byLevel) {
        if (int(list.size()) >= kMergeWidth) {
            list.resize(kMergeWidth);
            return list;
        }
    }
    return {};
}

bool mergeOnce(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    const std::vector<int> merged = mergeCandidates(transaction);
    if (merged.empty())
        return false;
    const int target = merged.back();
    ParameterValues params;
    for (int i = 0; i < kMergeWidth; ++i)
        params.set(QStringLiteral("B%1").arg(i), merged[size_t(i)]);
    params.set(QStringLiteral("TARGET"), target);
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kBatchDocuments));
    PreparedStatement base(
        transaction, QStringLiteral("select min(PART) from CONTENT_POSTINGS where GRAM = :GRAM and BATCH = :TARGET"));
    base.execute(params);
    base.fetch();
    const int oldBase = base.value(0).toInt() >= kPartRange ? kPartRange : 0;
    params.set(QStringLiteral("LOW"), oldBase);
    params.set(QStringLiteral("HIGH"), oldBase + kPartRange - 1);

    // The merged batch lists every document whose entries in it count
    // (deleted ones too, so their older entries stay void).
    const QHash<int, int> current = currentBatches(transaction);
    std::vector<int> listed;
    for (auto it = current.begin(); it != current.end(); ++it) {
        if (std::binary_search(merged.begin(), merged.end(), it.value()))
            listed.push_back(it.key());
    }
    std::sort(listed.begin(), listed.end());
    RowWriter writer(transaction, target, kPartRange - oldBase);
    ContentPostings::GramEncoder names;
    for (const int id : listed)
        names.append(id, 1, nullptr);
    int part = 0;
    for (const std::string &bytes : names.take())
        writer.write(ContentPostings::kBatchDocuments, part++, bytes);

    const QString batches = QStringLiteral("BATCH in (:B0, :B1, :B2, :B3, :B4, :B5, :B6, :B7)");
    static_assert(kMergeWidth == 8, "one parameter a merged batch");
    {
        // Sorted rather than walked in key order: only these batches' rows
        // are read (the index on BATCH), not the whole table's.
        PreparedStatement rows(
            transaction,
            QStringLiteral(
                "select GRAM, BATCH, IDS from CONTENT_POSTINGS where %1 and GRAM <> -1 order by GRAM + 0, BATCH, PART")
                .arg(batches));
        rows.execute(params);
        GramMerge merge(writer, [&current](int id, int batch) { return current.value(id, batch) != batch; });
        while (rows.fetch())
            merge.add(rows.value(0).toLongLong(), rows.value(1).toInt(), rows.value(2).toByteArray());
        merge.flush();
    }
    PreparedStatement(
        transaction,
        QStringLiteral("delete from CONTENT_POSTINGS where %1 and (BATCH <> :TARGET or PART between :LOW and :HIGH)")
            .arg(batches))
        .execute(params);
    transaction.commit();
    collectGarbage(connection, QStringLiteral("select count(*) from CONTENT_POSTINGS where %1").arg(batches), params);
    return true;
}

} // namespace

int mergeBatches(Connection &connection)
{
    int merges = 0;
    try {
        merges += int(indexWaitingTexts(connection));
        while (mergeOnce(connection))
            ++merges;
    } catch (const std::exception &) {
        // Another workstation merged them first (update conflict), or the
        // connection went: the next intake merges again.
    }
    return merges;
}

int pack(Connection &connection)
{
    int merges = int(indexWaitingTexts(connection, 1));
    while (mergeOnce(connection))
        ++merges;
    return merges;
}

void compact(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    indexWaiting(transaction, 0);
    {
        // One batch is packed already: none of its entries can be stale.
        // Every batch has a row of one of these (documents, dates, not indexed).
        PreparedStatement batches(
            transaction,
            QStringLiteral("select count(distinct BATCH) from CONTENT_POSTINGS where GRAM in (-1, -2, -3)"));
        batches.execute({});
        batches.fetch();
        if (batches.value(0).toInt() <= 1) {
            transaction.commit();
            return;
        }
    }
    // Read in gram order and written merged one gram at a time, so only
    // one gram's entries are held; the new batch's number is above every
    // old one, and it lists no documents (each is in it once) but keeps
    // their dates.
    const QHash<int, int> current = currentBatches(transaction);
    const int newBatch = nextBatch(transaction);
    RowWriter writer(transaction, newBatch);
    ParameterValues old;
    old.set(QStringLiteral("NEW"), newBatch);
    {
        PreparedStatement all(transaction, QStringLiteral(
            "select GRAM, BATCH, IDS from CONTENT_POSTINGS where BATCH < :NEW and GRAM <> -1 order by GRAM, BATCH, PART"));
        all.execute(old);
        GramMerge merge(writer, [&current](int id, int batch) { return current.value(id, batch) != batch; });
        while (all.fetch())
            merge.add(all.value(0).toLongLong(), all.value(1).toInt(), all.value(2).toByteArray());
        merge.flush();
    }
    PreparedStatement(transaction, QStringLiteral("delete from CONTENT_POSTINGS where BATCH < :NEW")).execute(old);
    transaction.commit();
    collectGarbage(connection, QStringLiteral("select count(*) from CONTENT_POSTINGS where BATCH < :NEW"), old);
}

} // namespace ContentIndex
