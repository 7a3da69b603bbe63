#include "users/UserQueries.h"

#include "connection/DatabaseErrors.h"
#include "core/AppError.h"
#include "users/PasswordHash.h"

namespace {

const QString kUserName = QStringLiteral("USER_NAME");

// A few tries are enough: every change in this system commits at once, so
// a conflicting change is already committed when the next try begins.
constexpr int kConflictTries = 3;

} // namespace

UserQueries::UserQueries(Connection &connection)
    : m_statement(connection)
{
}

QString UserQueries::logOnListSql()
{
    return QStringLiteral("select USER_NAME, NAME, USER_LOG_IN from USER_REGISTRY");
}

QString UserQueries::registryListSql()
{
    return QStringLiteral("select USER_NAME, NAME, TS from USER_REGISTRY;");
}

bool UserQueries::userExists(const QString &userName)
{
    m_statement.close();
    m_statement.clearSql();
    m_statement.clearParams();
    m_statement.addLine(QStringLiteral("SELECT USER_NAME from USER_REGISTRY "));
    m_statement.addLine(QStringLiteral("where USER_NAME=:USER_NAME"));
    m_statement.setParam(kUserName, userName);
    m_statement.open();
    return !m_statement.isEmpty();
}

UserQueries::Registration UserQueries::registerUser(const QString &userName, const QString &password,
                                                    const QString &name, const QDate &date)
{
    if (userExists(userName))
        return Registration::Duplicate;
    return insertUser(userName, password, name, date);
}

UserQueries::Registration UserQueries::insertUser(const QString &userName, const QString &password,
                                                  const QString &name, const QDate &date)
{
    // The older form's workstations compare the clear text: a user they
    // could not log on would be no user at all.
    const QString stored = passwordForm() == PasswordForm::Hashed ? PasswordHash::hash(password) : password;
    m_statement.close();
    m_statement.clearSql();
    m_statement.clearParams();
    m_statement.addLine(QStringLiteral("INSERT INTO USER_REGISTRY"));
    m_statement.addLine(QStringLiteral("(USER_NAME,USER_PASSWORD,NAME,TS)"));
    m_statement.addLine(QStringLiteral("VALUES"));
    m_statement.addLine(QStringLiteral("(:USER_NAME,:USER_PASSWORD,:NAME,:TS)"));
    m_statement.setParam(kUserName, userName);
    m_statement.setParam(QStringLiteral("USER_PASSWORD"), stored);
    m_statement.setParam(QStringLiteral("NAME"), name);
    m_statement.setParam(QStringLiteral("TS"), date);
    try {
        m_statement.execute();
        m_statement.clearParams();
    } catch (const DatabaseError &error) {
        m_statement.clearParams();
        // Another workstation registered the same name between the test
        // and the insert.
        if (DatabaseErrors::isUniqueKeyViolation(error))
            return Registration::Duplicate;
        throw;
    }
    return Registration::Registered;
}

UserQueries::PasswordForm UserQueries::passwordForm()
{
    m_statement.close();
    m_statement.clearSql();
    m_statement.clearParams();
    m_statement.addLine(QStringLiteral("select count(*) as FOUND from RDB$RELATIONS "));
    m_statement.addLine(QStringLiteral("where RDB$RELATION_NAME = 'FUMIKURA_PROPERTIES'"));
    m_statement.open();
    if (m_statement.value(QStringLiteral("FOUND")).toInt() == 0)
        return PasswordForm::Clear;
    m_statement.close();
    m_statement.clearSql();
    m_statement.addLine(QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES "));
    m_statement.addLine(QStringLiteral("where PROPERTY_NAME = 'PASSWORD_FORM'"));
    m_statement.open();
    const bool hashed = !m_statement.isEmpty()
        && m_statement.value(QStringLiteral("PROPERTY_VALUE")).toString() == QLatin1String("HASH");
    m_statement.close();
    return hashed ? PasswordForm::Hashed : PasswordForm::Clear;
}

UserQueries::LogOn UserQueries::logOn(const QString &userName, const QString &password)
{
    m_statement.close();
    m_statement.clearSql();
    m_statement.clearParams();
    m_statement.addLine(QStringLiteral("SELECT USER_NAME, USER_Log_in, USER_PASSWORD from User_REGISTRY "));
    m_statement.addLine(QStringLiteral("where (USER_NAME=:USER_NAME) "));
    m_statement.setParam(kUserName, userName);
    m_statement.open();

    // Firebird's equality ignores trailing blanks; the name must be the
    // registered one exactly as typed. A database without the unique key
    // may hold a name twice: the first row whose password matches counts.
    PasswordHash::Match match = PasswordHash::Match::No;
    bool nameFound = false;
    QString stored;
    QVariant flag;
    for (m_statement.first(); !m_statement.eof(); m_statement.next()) {
        if (m_statement.value(kUserName).toString() != userName)
            continue;
        nameFound = true;
        stored = m_statement.value(QStringLiteral("USER_PASSWORD")).toString();
        match = PasswordHash::check(stored, password);
        if (match != PasswordHash::Match::No) {
            flag = m_statement.value(QStringLiteral("USER_LOG_IN"));
            break;
        }
    }
    m_statement.close();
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
    const bool clear = match == PasswordHash::Match::Clear && passwordForm() == PasswordForm::Hashed;
    const QString newHash = clear ? PasswordHash::hash(password) : QString();
    return setLoggedOn(userName, clear ? stored : QString(), newHash) ? LogOn::LoggedOn
                                                                      : LogOn::AlreadyLoggedOn;
}

bool UserQueries::setLoggedOn(const QString &userName, const QString &clearPassword, const QString &newHash)
{
    for (int attempt = 1;; ++attempt) {
        m_statement.close();
        m_statement.clearSql();
        m_statement.clearParams();
        m_statement.addLine(QStringLiteral("UPDATE USER_REGISTRY "));
        if (newHash.isEmpty()) {
            m_statement.addLine(QStringLiteral("SET USER_LOG_IN=1 "));
        } else {
            m_statement.addLine(QStringLiteral("SET USER_LOG_IN=1, USER_PASSWORD=:NEW_PASSWORD "));
            m_statement.setParam(QStringLiteral("NEW_PASSWORD"), newHash);
        }
        m_statement.addLine(QStringLiteral("WHERE (USER_NAME=:USER_NAME) "));
        // Only while nobody is logged on under this name: the test and the
        // setting of the flag are one step.
        m_statement.addLine(QStringLiteral("and (USER_LOG_IN=0 or USER_LOG_IN is null) "));
        if (!newHash.isEmpty()) {
            m_statement.addLine(QStringLiteral("and (USER_PASSWORD=:OLD_PASSWORD) "));
            m_statement.setParam(QStringLiteral("OLD_PASSWORD"), clearPassword);
        }
        m_statement.setParam(kUserName, userName);
        try {
            const int changed = m_statement.execute();
            m_statement.clearParams();
            return changed > 0;
        } catch (const DatabaseError &error) {
            m_statement.clearParams();
            if (!DatabaseErrors::isUpdateConflict(error))
                throw;
            // Another workstation changed the row at the same moment; the
            // next try sees what it committed.
            if (attempt >= kConflictTries)
                return false;
        }
    }
}

int UserQueries::logOff(const QString &userName)
{
    m_statement.close();
    m_statement.clearSql();
    m_statement.clearParams();
    m_statement.addLine(QStringLiteral("UPDATE USER_REGISTRY "));
    m_statement.addLine(QStringLiteral("SET USER_LOG_IN=0 "));
    m_statement.addLine(QStringLiteral("WHERE USER_NAME=:USER_NAME;"));
    m_statement.setParam(kUserName, userName);
    return m_statement.execute();
}
