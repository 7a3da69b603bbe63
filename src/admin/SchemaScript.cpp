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
    // The script has block comments only and no text literal holding ";".
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QStringList statements;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const QString statement = part.trimmed();
        if (!statement.isEmpty())
            statements.append(statement.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0 ? QStringLiteral("COMMIT")
                                                                                                     : statement);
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
