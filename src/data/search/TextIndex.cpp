/*
 * Answers questions about the gram index of short texts through queries on the caller's
 * connection, keeping no state between calls. A caller first learns whether the index is there and
 * filled, then has a stored procedure pick a gram for its pattern, and can count that gram's rows
 * up to a limit. The gram stays raw bytes from one query to the next, so no text conversion alters
 * it.
 */
#include "data/search/TextIndex.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

namespace TextIndex {

bool isKept(Connection &connection)
{
    const auto triggers = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME in "
                       "('FUMIKURA_GRAMS_KEY_WORDS', 'FUMIKURA_GRAMS_DOCUMENTS', 'FUMIKURA_GRAMS_MEMO') "
                       "and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0"),
        {});
    // An inactive or absent trigger lowers the count, so two active ones out of three already mean
    // no index.
    if (triggers.rows.value(0).value(0).toInt() != 3)
        return false;
    // Triggers alone are not enough: rows older than them are in the index only once it was
    // filled.
    const auto filled = FirebirdClient::fetchAll(
        connection, QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'TEXT_INDEX'"),
        {});
    return filled.rows.value(0).value(0).toString() == QLatin1String("GRAMS");
}

std::optional<Gram> rarestGram(Connection &connection, Source source, const QString &pattern, bool counted)
{
    // The procedure takes up to 8000 characters; a longer word is scanned.
    if (pattern.size() > 4000)
        return std::nullopt;
    ParameterValues params;
    params.set(QStringLiteral("SOURCE_TABLE"), int(source));
    params.set(QStringLiteral("PATTERN"), pattern);
    params.set(QStringLiteral("COUNTED"), counted ? 1 : 0);
    const auto set = FirebirdClient::fetchAll(
        connection, QStringLiteral("select GRAM, FOUND from FUMIKURA_RAREST_GRAM(:SOURCE_TABLE, :PATTERN, :COUNTED)"),
        params);
    if (set.rows.isEmpty())
        return std::nullopt;
    Gram gram;
    gram.gram = set.rows.first().value(0).toByteArray();
    const QVariant found = set.rows.first().value(1);
    // A null count leaves found unset, which keeps "not counted" apart from zero rows.
    if (!found.isNull())
        gram.found = found.toInt();
    return gram;
}

int gramRows(Connection &connection, Source source, const QByteArray &gram, int limit)
{
    ParameterValues params;
    params.set(QStringLiteral("SOURCE_TABLE"), int(source));
    params.set(QStringLiteral("GRAM"), gram);
    params.set(QStringLiteral("LIMIT"), limit);
    // The inner select stops at the limit: with limit 100, a gram of 5000 rows gives 100, so a
    // result equal to the limit means "at least".
    const auto set = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select count(*) from (select first :LIMIT 1 as X from FUMIKURA_TEXT_GRAMS "
                       "where SOURCE_TABLE = :SOURCE_TABLE and GRAM = :GRAM)"),
        params);
    return set.rows.value(0).value(0).toInt();
}

} // namespace TextIndex
