#include "admin/SchemaScript.h"

#include <QFile>
#include <QRegularExpression>

static void initAdminResources()
{
    Q_INIT_RESOURCE(admin);
}

namespace Admin {

QString schemaText()
{
    static const QString text = [] {
        initAdminResources();
        QFile file(QStringLiteral(":/fumikura-admin/schema.sql"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

QStringList schemaStatements()
{
    QString text = schemaText();
    // The script has block comments only and no text literal holding its
    // terminator; SET TERM changes the terminator around trigger bodies.
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(terminator, from);
        if (end < 0)
            end = text.size();
        const QString statement = text.mid(from, end - from).trimmed();
        from = end + terminator.size();
        const QRegularExpressionMatch term = setTerm.match(statement);
        if (term.hasMatch())
            terminator = term.captured(1);
        else if (statement.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
            statements.append(QStringLiteral("COMMIT"));
        else if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

QString createTableStatement(const QString &table)
{
    const QRegularExpression start(QStringLiteral("^CREATE\\s+TABLE\\s+%1\\s*\\(").arg(table),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : schemaStatements()) {
        if (start.match(statement).hasMatch())
            return statement;
    }
    return QString();
}

} // namespace Admin
