/*
 * Runs SQL statements through the isql command line tool and reads its timings back from the
 * output. withLiterals first turns a statement with named parameters into plain text, since the
 * script can bind nothing. runIsql writes all statements, each repeated, into one temporary
 * script, starts the program isqlProgram finds and walks the output lines in order. Only that
 * order links a line to its statement, so any error or wrong number of lines throws instead of
 * giving shifted figures.
 */
#include "Isql.h"

#include "ChildProcess.h"

#include "connection/SqlParameters.h"

#include <QDate>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdexcept>

// A path in FUMIKURA_ISQL wins and is not checked here. On the search path isql-fb comes first, as
// unixODBC also has a tool called isql.
QString isqlProgram()
{
    const QString chosen = qEnvironmentVariable("FUMIKURA_ISQL");
    if (!chosen.isEmpty())
        return chosen;
    for (const char *name : {"isql-fb", "isql"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    throw std::runtime_error("isql-fb not found (package firebird3.0-utils)");
}

namespace {

// SQL doubles a quote inside a text: O'Brien becomes 'O''Brien'.
QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString literal(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QStringLiteral("DATE '%1'").arg(value.toDate().toString(Qt::ISODate));
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        return quoted(value.toString());
    }
}

} // namespace

// Each ? in the positional text takes the next name, so the statement must hold no question mark
// of its own. With A = 3 and B = 9, "between :A and :B" becomes "between 3 and 9". Names match in
// any case, and one used twice is looked up twice.
QString withLiterals(const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    const PositionalSql positional = toPositional(sql);
    QString out;
    int next = 0;
    for (const QChar c : positional.text) {
        if (c != QLatin1Char('?')) {
            out += c;
            continue;
        }
        const QString name = positional.names.value(next++);
        bool found = false;
        for (const auto &[key, value] : params) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                out += literal(value);
                found = true;
                break;
            }
        }
        if (!found)
            throw std::runtime_error("no value for parameter " + name.toStdString());
    }
    return out;
}

std::vector<IsqlTimings> runIsql(const QString &databasePath, const std::vector<IsqlStatement> &statements, int runs)
{
    QTemporaryFile script;
    if (!script.open())
        throw std::runtime_error("cannot write the isql script");
    QString text;
    text += QStringLiteral("SET NAMES UTF8;\n");
    text += QStringLiteral("CONNECT %1 USER 'SYSDBA';\n").arg(quoted(databasePath));
    text += QStringLiteral("SET BLOB ALL;\nSET COUNT ON;\nSET STATS ON;\n");
    for (const IsqlStatement &statement : statements) {
        for (int i = 0; i < runs + 1; ++i)
            text += statement.sql + QStringLiteral(";\n");
    }
    script.write(text.toUtf8());
    // The child opens the script by its name, so the text must have left Qt's buffer before it
    // starts.
    script.flush();

    ChildOptions options;
    // The loop below tells lines apart by these starts alone; one missing here would never be seen
    // there.
    options.keepLinesStartingWith = {"Records affected:", "Elapsed time", "Statement failed", "SQLSTATE"};
    const ChildResult result = runChild({isqlProgram().toStdString(), "-q", "-b", "-i",
                                         script.fileName().toStdString()},
                                        options);

    std::vector<IsqlTimings> timings(statements.size());
    const QStringList lines = QString::fromUtf8(result.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    size_t statementIndex = 0;
    int runIndex = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Statement failed")) || line.startsWith(QLatin1String("SQLSTATE")))
            throw std::runtime_error("isql: " + line.toStdString());
        if (statementIndex >= statements.size())
            throw std::runtime_error("isql printed more statistics than statements ran");
        if (line.startsWith(QLatin1String("Records affected:"))) {
            // 17 is the length of "Records affected:".
            timings[statementIndex].rowCounts.push_back(line.mid(17).trimmed().toLongLong());
        } else if (line.startsWith(QLatin1String("Elapsed time"))) {
            // "Elapsed time= 0.211 sec"
            QString number = line.section(QLatin1Char('='), 1).trimmed();
            // "0.211 sec" is cut to "0.211" and stored as 211 ms.
            number = number.section(QLatin1Char(' '), 0, 0);
            if (runIndex > 0) // the first run warms the cache up
                timings[statementIndex].elapsed.add(number.toDouble() * 1000.0);
            // The elapsed line closes a run, so a run's row count has to come before it. With runs
            // 3, every fourth such line moves on to the next statement.
            if (++runIndex == runs + 1) {
                runIndex = 0;
                ++statementIndex;
            }
        }
    }
    if (result.exitCode != 0 || statementIndex != statements.size())
        throw std::runtime_error("isql did not run every statement (exit code "
                                 + std::to_string(result.exitCode) + ")");
    return timings;
}
