#include "data/users/UserQueries.h"

#include "connection/DatabaseErrors.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "data/users/PasswordHash.h"

namespace UserQueries {

namespace {

const QString kUserName = QStringLiteral("USER_NAME");

// A few tries are enough: every change in this system commits at once, so
// a conflicting change is already committed when the next try begins.
constexpr int kConflictTries = 3;

// A database made by this program's schema records, beside the flag, the
// attachment that set it, so that an administrator can tell a stuck flag
// from a workstation still attached. Older databases have no such column
// and get none: the older workstations that share them know nothing of it.
bool recordsAttachment(Connection &connection)
{
    Statement query(connection);
    query.addLine(QStringLiteral("select 1 from RDB$RELATION_FIELDS "));
    query.addLine(QStringLiteral("where RDB$RELATION_NAME='USER_REGISTRY' and RDB$FIELD_NAME='LOG_IN_ATTACHMENT'"));
    query.open();
    return !query.isEmpty();
}

// The flag set, and where newHash is given the clear password replaced,
// while nobody is logged on under the name; false when the row was not
// changed.
bool setLoggedOn(Connection &connection, const QString &userName, const QString &clearPassword,
                 const QString &newHash)
{
    const QString attachment =
        recordsAttachment(connection) ? QStringLiteral(", LOG_IN_ATTACHMENT=CURRENT_CONNECTION ") : QStringLiteral(" ");
    for (int attempt = 1;; ++attempt) {
        Statement query(connection);
        query.addLine(QStringLiteral("UPDATE USER_REGISTRY "));
        if (newHash.isEmpty()) {
            query.addLine(QStringLiteral("SET USER_LOG_IN=1") + attachment);
        } else {
            query.addLine(QStringLiteral("SET USER_LOG_IN=1, USER_PASSWORD=:NEW_PASSWORD") + attachment);
            query.setParam(QStringLiteral("NEW_PASSWORD"), newHash);
        }
        query.addLine(QStringLiteral("WHERE (USER_NAME=:USER_NAME) "));
        // Only while nobody is logged on under this name: the test and the
        // setting of the flag are one step.
        query.addLine(QStringLiteral("and (USER_LOG_IN=0 or USER_LOG_IN is null) "));
        if (!newHash.isEmpty()) {
            query.addLine(QStringLiteral("and (USER_PASSWORD=:OLD_PASSWORD) "));
            query.setParam(QStringLiteral("OLD_PASSWORD"), clearPassword);
        }
        query.setParam(kUserName, userName);
        try {
            return query.execute() > 0;
        } catch (const DatabaseError &error) {
            if (!DatabaseErrors::isUpdateConflict(error))
                throw;
            // Another workstation changed the row at the same moment; the
            // next try sees what it committed.
            if (attempt >= kConflictTries)
                return false;
        }
    }
}

} // namespace

QString logOnListSql()
{
    return QStringLiteral("select USER_NAME, NAME, USER_LOG_IN from USER_REGISTRY");
}

QString registryListSql()
{
    return QStringLiteral("select USER_NAME, NAME, TS from USER_REGISTRY;");
}

bool userExists(Connection &connection, const QString &userName)
{
    Statement query(connection);
    query.addLine(QStringLiteral("SELECT USER_NAME from USER_REGISTRY "));
    query.addLine(QStringLiteral("where USER_NAME=:USER_NAME"));
    query.setParam(kUserName, userName);
    query.open();
    return !query.isEmpty();
}

Registration registerUser(Connection &connection, const QString &userName, const QString &password,
                          const QString &name, const QDate &date)
{
    if (userExists(connection, userName))
        return Registration::Duplicate;
    return insertUser(connection, userName, password, name, date);
}

Registration insertUser(Connection &connection, const QString &userName, const QString &password,
                        const QString &name, const QDate &date)
{
    // The older form's workstations compare the clear text: a user they
    // could not log on would be no user at all.
    const QString stored =
        passwordForm(connection) == PasswordForm::Hashed ? PasswordHash::hash(password) : password;
    Statement query(connection);
    query.addLine(QStringLiteral("INSERT INTO USER_REGISTRY"));
    query.addLine(QStringLiteral("(USER_NAME,USER_PASSWORD,NAME,TS)"));
    query.addLine(QStringLiteral("VALUES"));
    query.addLine(QStringLiteral("(:USER_NAME,:USER_PASSWORD,:NAME,:TS)"));
    query.setParam(kUserName, userName);
    query.setParam(QStringLiteral("USER_PASSWORD"), stored);
    query.setParam(QStringLiteral("NAME"), name);
    query.setParam(QStringLiteral("TS"), date);
    try {
        query.execute();
    } catch (const DatabaseError &error) {
        // Another workstation registered the same name between the test
        // and the insert.
        if (DatabaseErrors::isUniqueKeyViolation(error))
            return Registration::Duplicate;
        throw;
    }
    return Registration::Registered;
}

PasswordForm passwordForm(Connection &connection)
{
    Statement table(connection);
    table.addLine(QStringLiteral("select count(*) as FOUND from RDB$RELATIONS "));
    table.addLine(QStringLiteral("where RDB$RELATION_NAME = 'FUMIKURA_PROPERTIES'"));
    table.open();
    if (table.value(QStringLiteral("FOUND")).toInt() == 0)
        return PasswordForm::Clear;
    Statement property(connection);
    property.addLine(QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES "));
    property.addLine(QStringLiteral("where PROPERTY_NAME = 'PASSWORD_FORM'"));
    property.open();
    const bool hashed = !property.isEmpty()
                        && property.value(QStringLiteral("PROPERTY_VALUE")).toString() == QLatin1String("HASH");
    return hashed ? PasswordForm::Hashed : PasswordForm::Clear;
}

LogOn logOn(Connection &connection, const QString &userName, const QString &password)
{
    Statement query(connection);
    query.addLine(QStringLiteral("SELECT USER_NAME, USER_Log_in, USER_PASSWORD from User_REGISTRY "));
    query.addLine(QStringLiteral("where (USER_NAME=:USER_NAME) "));
    query.setParam(kUserName, userName);
    try {
        query.open();
    } catch (const DatabaseError &error) {
        // Refused before it reached the database (longer than the column,
        // a character the database cannot hold): no user has that name,
        // and the answer must not tell more than for any other wrong name.
        if (!error.codes().isEmpty())
            throw;
        PasswordHash::verifyAgainstNothing(password);
        return LogOn::WrongNameOrPassword;
    }

    // Firebird's equality ignores trailing blanks; the name must be the
    // registered one exactly as typed. A database without the unique key
    // may hold a name twice: the first row whose password matches counts.
    PasswordHash::Match match = PasswordHash::Match::No;
    bool nameFound = false;
    QString stored;
    QVariant flag;
    for (query.first(); !query.eof(); query.next()) {
        if (query.value(kUserName).toString() != userName)
            continue;
        nameFound = true;
        stored = query.value(QStringLiteral("USER_PASSWORD")).toString();
        match = PasswordHash::check(stored, password);
        if (match != PasswordHash::Match::No) {
            flag = query.value(QStringLiteral("USER_LOG_IN"));
            break;
        }
    }
    if (match == PasswordHash::Match::No) {
        // An unknown name takes as long as a wrong password.
        if (!nameFound)
            PasswordHash::verifyAgainstNothing(password);
        return LogOn::WrongNameOrPassword;
    }

    bool ok = true;
    const int value = flag.isNull() ? 0 : flag.toInt(&ok);
    if (ok && value == 1)
        return LogOn::AlreadyLoggedOn;
    if (!ok || value != 0)
        return LogOn::OtherFlag;

    // Re-stored as a hash only where every workstation verifies hashes.
    const bool clear = match == PasswordHash::Match::Clear && passwordForm(connection) == PasswordForm::Hashed;
    const QString newHash = clear ? PasswordHash::hash(password) : QString();
    return setLoggedOn(connection, userName, clear ? stored : QString(), newHash) ? LogOn::LoggedOn
                                                                                  : LogOn::AlreadyLoggedOn;
}

int logOff(Connection &connection, const QString &userName)
{
    Statement query(connection);
    query.addLine(QStringLiteral("UPDATE USER_REGISTRY "));
    query.addLine(recordsAttachment(connection) ? QStringLiteral("SET USER_LOG_IN=0, LOG_IN_ATTACHMENT=NULL ")
                                                : QStringLiteral("SET USER_LOG_IN=0 "));
    query.addLine(QStringLiteral("WHERE USER_NAME=:USER_NAME;"));
    query.setParam(kUserName, userName);
    return query.execute();
}

} // namespace UserQueries
