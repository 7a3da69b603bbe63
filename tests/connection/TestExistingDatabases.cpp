/*
 * Runs the logon, registration, search and note operations against a UTF8 database and two older
 * ones, with character sets SJIS_0208 and NONE, whose text is stored as code page 932 bytes. A
 * test builds its own OlderDatabase and relies on the rows found there: user tanaka with password
 * himitsu, document 1, one keyword and one note. Results are compared as decoded text and, where
 * the encoding matters, as stored bytes from rawBytes(). The later tests pass in text that is too
 * long or cannot be encoded, and expect a DatabaseError with nothing stored.
 */
#include "OlderDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "data/notes/NoteQueries.h"
#include "data/registration/RegistrationQueries.h"
#include "data/search/SearchQueries.h"
#include "store/StoredFile.h"
#include "data/users/PasswordHash.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using Variant = OlderDatabase::Variant;

// Every operation of the windows' queries units on the database variants the
// offices bring, beside this program's own UTF8 database.
class TestExistingDatabases : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slot named after a test plus _data first and then the test once for each
    // row it adds, so the tests that share variants() run three times.
    void connectsInOwnCharacterSet_data() { variants(); }
    void connectsInOwnCharacterSet();
    void logOnWithStoredPassword_data() { variants(); }
    void logOnWithStoredPassword();
    void registerUser_data() { variants(); }
    void registerUser();
    void intakeAndRestore_data() { variants(); }
    void intakeAndRestore();
    void keywordsAndSearches_data() { variants(); }
    void keywordsAndSearches();
    void textBlockRoundTrip_data() { variants(); }
    void textBlockRoundTrip();
    void ibmRowsStoredInNecForm();
    void notesReadAndSavedBack_data() { variants(); }
    void notesReadAndSavedBack();
    void tooLongIsRefusedNotCut_data();
    void tooLongIsRefusedNotCut();
    void characterOutsideCodePageIsRefused();
    void errorsCarryCodes();
    void keptStatementsLeaveTablesAlterable();

private:
    static void variants();
    static QString today();
};

void TestExistingDatabases::variants()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("utf8 schema") << Variant::Utf8Schema;
    QTest::newRow("sjis_0208") << Variant::ShiftJis;
    QTest::newRow("none") << Variant::None;
}

void TestExistingDatabases::connectsInOwnCharacterSet()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    // Indexed by the enum's number, so the three names must stand in the order Utf8Schema,
    // ShiftJis, None; a variant inserted between them would shift the expectation.
    const char *expected[] = {"UTF8", "SJIS_0208", "NONE"};
    QCOMPARE(connection.characterSet(), QString::fromLatin1(expected[int(variant)]));
    Statement query(connection);
    // No where clause: the test relies on tanaka's row being the one returned. The name read from
    // it mixes kanji, a full-width blank and ㈱, which JIS X 0208 has no code for.
    query.setSql(QStringLiteral("select NAME, USER_NAME from USER_REGISTRY"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("NAME")).toString(), QStringLiteral("田中　太郎㈱"));
    // CHAR(20) names come without their pad blanks.
    QCOMPARE(query.value(QStringLiteral("USER_NAME")).toString(), QStringLiteral("tanaka"));
    if (variant != Variant::Utf8Schema)
        QCOMPARE(db.rawBytes(QStringLiteral("USER_REGISTRY"), QStringLiteral("NAME"), QStringLiteral("1=1")),
                 OlderDatabase::toCp932(QStringLiteral("田中　太郎㈱")));
}

void TestExistingDatabases::logOnWithStoredPassword()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    const bool older = variant != Variant::Utf8Schema;
    Connection &connection = db.connection();
    QCOMPARE(UserQueries::passwordForm(connection), older ? UserQueries::PasswordForm::Clear : UserQueries::PasswordForm::Hashed);
    // The stored name is compared exactly: a trailing blank is not the name.
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka "), QStringLiteral("himitsu")), UserQueries::LogOn::WrongNameOrPassword);
    // A wrong password gives the same result as an unknown name. Neither failed attempt may set
    // the logged-on mark, or the next call would return AlreadyLoggedOn instead of LoggedOn.
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("wrong")), UserQueries::LogOn::WrongNameOrPassword);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("himitsu")), UserQueries::LogOn::LoggedOn);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("himitsu")), UserQueries::LogOn::AlreadyLoggedOn);

    Statement query(db.connection());
    query.setSql(QStringLiteral("select USER_LOG_IN, USER_PASSWORD from USER_REGISTRY"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("USER_LOG_IN")).toInt(), 1);
    // The older workstations still compare the clear text; this program's
    // own database re-stores it as a hash.
    const QString stored = query.value(QStringLiteral("USER_PASSWORD")).toString();
    if (older)
        QCOMPARE(stored, QStringLiteral("himitsu"));
    else
        QVERIFY(PasswordHash::isHash(stored));

    // logOff has to clear the mark, or the logon after it would give AlreadyLoggedOn. In the UTF8
    // database that logon is checked against a hash by now.
    QCOMPARE(UserQueries::logOff(connection, QStringLiteral("tanaka")), 1);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("himitsu")), UserQueries::LogOn::LoggedOn);
}

void TestExistingDatabases::registerUser()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    // The display name holds ①, which lies outside JIS X 0208 but within code page 932, so all
    // three variants must take it and give it back.
    QCOMPARE(UserQueries::registerUser(connection, QStringLiteral("suzuki"), QStringLiteral("pw"), QStringLiteral("鈴木①"),
                                       QDate(2026, 12, 16)),
             UserQueries::Registration::Registered);
    QCOMPARE(UserQueries::registerUser(connection, QStringLiteral("suzuki"), QStringLiteral("x"), QString(), QDate(2026, 12, 16)),
             UserQueries::Registration::Duplicate);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("suzuki"), QStringLiteral("pw")), UserQueries::LogOn::LoggedOn);

    Statement query(db.connection());
    query.setSql(QStringLiteral("select USER_PASSWORD, NAME, TS from USER_REGISTRY where USER_NAME = 'suzuki'"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("NAME")).toString(), QStringLiteral("鈴木①"));
    const QString stored = query.value(QStringLiteral("USER_PASSWORD")).toString();
    QCOMPARE(PasswordHash::isHash(stored), variant == Variant::Utf8Schema);
    // TS is text in the form yyyy/MM/dd in the SJIS_0208 variant and a date in the other two, so
    // registerUser has to suit the value to the column.
    if (variant == Variant::ShiftJis)
        QCOMPARE(query.value(QStringLiteral("TS")).toString(), QStringLiteral("2026/12/16"));
    else
        QCOMPARE(query.value(QStringLiteral("TS")).toDate(), QDate(2026, 12, 16));
}

void TestExistingDatabases::intakeAndRestore()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("見積①.bin"));
    // 70000 bytes is more than the 65535 that one Firebird blob segment can hold, so the content
    // has to travel in several pieces. Since 7 and 256 share no factor, i * 7 % 256 runs through
    // all 256 byte values, zero included, before repeating: i = 36 gives 252 and i = 37 gives 259
    // - 256 = 3.
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const int id = RegistrationQueries::intakeFile(db.connection(), source, QStringLiteral("tanaka"));
    QVERIFY(id > db.documentId());
    Statement query(db.connection());
    query.setSql(QStringLiteral("select REGISTERED_DATE, FILE_NAME, ADDRESS_OF_FILE from DOCUMENTS where ID = %1").arg(id));
    query.open();
    if (variant == Variant::ShiftJis)
        QCOMPARE(query.value(QStringLiteral("REGISTERED_DATE")).toString(), today());
    else
        QCOMPARE(query.value(QStringLiteral("REGISTERED_DATE")).toDate(), QDate::currentDate());
    QCOMPARE(query.value(QStringLiteral("ADDRESS_OF_FILE")).toString(), source);

    const QString target = dir.filePath(QStringLiteral("restored.bin"));
    StoredFile(db.connection(), id).writeTo(target);
    QFile restored(target);
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QCOMPARE(restored.readAll(), bytes);
}

void TestExistingDatabases::keywordsAndSearches()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    // A second keyword for document 1, next to the ①～－ it already has as KEYWORD_NO 1.
    RegistrationQueries::insertKeyword(connection, db.documentId(), QStringLiteral("㈱見積～"),
                                       QStringLiteral("tanaka"), QDate::currentDate());
    // The bytes are ① (87 40), ～ (81 60) and － (81 7C). Shift_JIS tables differ on the last two:
    // some map them to the wave dash U+301C and the minus sign U+2212, and a search typed with the
    // full-width forms would then miss.
    if (variant != Variant::Utf8Schema)
        QCOMPARE(db.rawBytes(QStringLiteral("KEY_WORDS"), QStringLiteral("KEY_WORD"), QStringLiteral("KEYWORD_NO = 1")),
                 QByteArray("\x87\x40\x81\x60\x81\x7C"));

    // The data set opens a connection of its own from these two parameters, so the searches find
    // the new keyword only if insertKeyword has committed it.
    ClientDataSet result;
    result.connectionParams().setValue(QStringLiteral("Database"), db.path());
    result.connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    // Replaces what the previous search left in result and lists the ID of each row, so a document
    // that came back twice would show as well.
    const auto found = [&](const SearchQueries::SearchStatement &statement) {
        SearchQueries::openSearch(result, statement);
        QList<int> ids;
        for (int row = 0; row < result.recordCount(); ++row)
            ids.append(result.value(row, QStringLiteral("ID")).toInt());
        return ids;
    };
    using SearchQueries::KeywordMode;
    QCOMPARE(found(SearchQueries::keywordSearch(result.connection(), QStringLiteral("①～－"), {}, {}, KeywordMode::Or)),
             QList<int>{1});
    // The two terms stand in different rows, － in the first keyword and ㈱ in the inserted one, so
    // And has to combine the keywords of a document and not test a single row against both.
    QCOMPARE(found(SearchQueries::keywordSearch(result.connection(), QStringLiteral("－"), QStringLiteral("㈱"), {},
                                                KeywordMode::And)),
             QList<int>{1});
    // (Not "②": the engine's SJIS_0208 LIKE takes all NEC row 13 characters
    // for one, on every workstation alike.)
    QCOMPARE(
        found(SearchQueries::keywordSearch(result.connection(), QStringLiteral("見積書"), {}, {}, KeywordMode::Or)),
        QList<int>{});
    // The search before this one, for 見積書, found nothing since the keyword holds just 見積; the
    // columns must be there even so.
    QCOMPARE(result.columnIndex(QStringLiteral("TEXT_FILE")) >= 0, true);

    // A period that ends on the document's day finds it; one that ends the
    // day before does not.
    const QDate day(2020, 4, 1);
    QCOMPARE(found(SearchQueries::attributeSearch(result.connection(), {}, {}, day.addDays(-3), day)), QList<int>{1});
    QCOMPARE(found(SearchQueries::attributeSearch(result.connection(), {}, {}, day, day.addDays(3))), QList<int>{1});
    QCOMPARE(found(SearchQueries::attributeSearch(result.connection(), {}, {}, day.addDays(-3), day.addDays(-1))),
             QList<int>{});
    QCOMPARE(found(SearchQueries::attributeSearch(result.connection(), QStringLiteral("報告"), QStringLiteral("tanaka"),
                                                  day, day)),
             QList<int>{1});
    QCOMPARE(found(SearchQueries::numberSearch(1, 1)), QList<int>{1});
    QCOMPARE(result.fieldValue(QStringLiteral("TEXT_FILE")).toString(), QStringLiteral("一行目①\n二行目～"));
}

void TestExistingDatabases::textBlockRoundTrip()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    const QString where = QStringLiteral("ID = 1");
    // Taken before anything is written, to prove that storing the text as shown leaves the column
    // unchanged: CR LF turns into LF on reading and has to turn back on storing.
    const QByteArray before = db.rawBytes(QStringLiteral("DOCUMENTS"), QStringLiteral("TEXT_FILE"), where);
    const QString shown = RegistrationQueries::storedText(connection, db.documentId());
    QCOMPARE(shown, QStringLiteral("一行目①\n二行目～"));
    QCOMPARE(RegistrationQueries::storeText(connection, db.documentId(), shown), 1);
    QCOMPARE(db.rawBytes(QStringLiteral("DOCUMENTS"), QStringLiteral("TEXT_FILE"), where), before);

    // A text typed with LF is stored with CR LF.
    RegistrationQueries::storeText(connection, db.documentId(), QStringLiteral("a\nb"));
    QCOMPARE(db.rawBytes(QStringLiteral("DOCUMENTS"), QStringLiteral("TEXT_FILE"), where), QByteArray("a\r\nb"));
}

void TestExistingDatabases::ibmRowsStoredInNecForm()
{
    OlderDatabase db(Variant::ShiftJis);
    // ⅰ and 髙 have no JIS X 0208 code: their IBM form (0xFA40, 0xFBFC) is
    // refused by the engine, their NEC-selected form is not.
    const QString text = QStringLiteral("髙橋ⅰ纊");
    RegistrationQueries::storeText(db.connection(), db.documentId(), text);
    const QByteArray raw = db.rawBytes(QStringLiteral("DOCUMENTS"), QStringLiteral("TEXT_FILE"), QStringLiteral("ID = 1"));
    // In order: 髙 is EE E0, 橋 is 8B B4, ⅰ is EE EF and 纊 is ED 40. Code page 932 has two codes for
    // 髙, ⅰ and 纊, and a standard Windows encoder picks the IBM one, so the form has to be changed.
    QCOMPARE(raw, QByteArray("\xEE\xE0\x8B\xB4\xEE\xEF\xED\x40"));
    QCOMPARE(RegistrationQueries::storedText(db.connection(), db.documentId()), text);
}

void TestExistingDatabases::notesReadAndSavedBack()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    ClientDataSet notes;
    notes.connectionParams().setValue(QStringLiteral("Database"), db.path());
    notes.connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    NoteQueries::searchByTitle(notes, {QStringLiteral("知らせ①")});
    QCOMPARE(notes.recordCount(), 1);
    const QString title = notes.fieldValue(QStringLiteral("TITLE")).toString();
    const QString memo = notes.fieldValue(QStringLiteral("MEMO")).toString();
    QCOMPARE(memo, QStringLiteral("本文㈱\n～　"));

    const QString where = QStringLiteral("INPUTNO = %1").arg(notes.fieldValue(QStringLiteral("INPUTNO")).toInt());
    const QByteArray before = db.rawBytes(QStringLiteral("MEMO"), QStringLiteral("MEMO"), where);
    // Saving adds the end mark again; the note as read goes back without it.
    NoteQueries::updateNote(connection, title.chopped(1), memo.chopped(1),
                            notes.fieldValue(QStringLiteral("INPUTNO")).toInt());
    // The end mark is the full-width blank that memo ended in. Had it not been chopped off,
    // updateNote would have added a second one, and each save would lengthen the note by a
    // character.
    QCOMPARE(db.rawBytes(QStringLiteral("MEMO"), QStringLiteral("MEMO"), where), before);
    QCOMPARE(db.rawBytes(QStringLiteral("MEMO"), QStringLiteral("TITLE"), where),
             db.variant() == Variant::Utf8Schema ? title.toUtf8() : OlderDatabase::toCp932(title));
}

// field names both the column and, through store in the test, the operation that fills it. An
// empty message goes with refused = false: no error is expected.
void TestExistingDatabases::tooLongIsRefusedNotCut_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    // 𠀋 takes two UTF-16 units in a QString and four bytes in UTF-8. A hundred of them are 200
    // units and 400 bytes but 100 characters, so a check that counted units or bytes would refuse
    // the first row.
    const QString fourByte = QStringLiteral("𠀋");
    // UTF8 columns count characters; the others bytes of code page 932.
    QTest::newRow("utf8 name of 100 four-byte characters") << Variant::Utf8Schema << "USER_NAME" << fourByte.repeated(100) << false << "";
    QTest::newRow("utf8 name of 101 four-byte characters") << Variant::Utf8Schema << "USER_NAME" << fourByte.repeated(101) << true
                                                         << "「ユーザー名」は 100 文字までです（入力は 101 文字）。";
    // The text itself fits; insertNote adds the end mark, and 1000 + 1 = 1001 is what the message
    // reports.
    QTest::newRow("utf8 title with its end mark past 1000") << Variant::Utf8Schema << "TITLE" << fourByte.repeated(1000) << true
                                                          << "「タイトル」は 1000 文字までです（入力は 1001 文字）。";
    QTest::newRow("utf8 keyword of 500 kanji") << Variant::Utf8Schema << "KEY_WORD" << QStringLiteral("字").repeated(500) << false << "";
    // SJIS_0208 VARCHAR(n) holds 2n bytes, whatever mix of characters.
    QTest::newRow("sjis keyword of 100 kanji") << Variant::ShiftJis << "KEY_WORD" << QStringLiteral("字").repeated(100) << false << "";
    // A kanji takes two bytes: 101 * 2 = 202, over the 100 * 2 = 200 the column holds. The message
    // gives the limit in half-width and full-width characters.
    QTest::newRow("sjis keyword of 101 kanji") << Variant::ShiftJis << "KEY_WORD" << QStringLiteral("字").repeated(101) << true
                                             << "「キーワード」は半角 200 文字（全角 100 文字）までです（入力は半角換算 202 文字）。";
    QTest::newRow("sjis keyword of 200 ascii") << Variant::ShiftJis << "KEY_WORD" << QStringLiteral("a").repeated(200) << false << "";
    QTest::newRow("sjis keyword of 201 ascii") << Variant::ShiftJis << "KEY_WORD" << QStringLiteral("a").repeated(201) << true
                                             << "「キーワード」は半角 200 文字（全角 100 文字）までです（入力は半角換算 201 文字）。";
    QTest::newRow("none name of 21 ascii") << Variant::None << "USER_NAME" << QStringLiteral("b").repeated(21) << true
                                         << "「ユーザー名」は半角 20 文字（全角 10 文字）までです（入力は半角換算 21 文字）。";
    // 200 * 2 = 400 would just fit; the end mark takes two bytes more and makes it 402.
    QTest::newRow("sjis title of 200 kanji with end mark") << Variant::ShiftJis << "TITLE" << QStringLiteral("題").repeated(200) << true
                                                         << "「タイトル」は半角 400 文字（全角 200 文字）までです（入力は半角換算 402 文字）。";
}

void TestExistingDatabases::tooLongIsRefusedNotCut()
{
    QFETCH(Variant, variant);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    QString table, column = field;
    // Sets table before the call that may throw, since the count below needs it after a refusal as
    // well. Captured by reference, so the assignment reaches the outer variable.
    const auto store = [&] {
        if (field == QLatin1String("USER_NAME")) {
            table = QStringLiteral("USER_REGISTRY");
            UserQueries::registerUser(connection, text, QStringLiteral("pw"), QString(), QDate::currentDate());
        } else if (field == QLatin1String("KEY_WORD")) {
            table = QStringLiteral("KEY_WORDS");
            RegistrationQueries::insertKeyword(connection, 1, text, QStringLiteral("tanaka"), QDate::currentDate());
        } else {
            table = QStringLiteral("MEMO");
            NoteQueries::insertNote(connection, text, QStringLiteral("m"), QStringLiteral("tanaka"));
        }
    };
    QString error;
    try {
        store();
    } catch (const DatabaseError &e) {
        error = e.text();
    }
    QCOMPARE(error, message);
    Statement query(connection);
    query.setSql(QStringLiteral("select count(*) from %1 where %2 starting with :TEXT").arg(table, column));
    // A prefix, so that a row stored with its end cut off would be found as well; comparing with
    // the whole text would miss it. left() counts UTF-16 units: ten of them are five whole 𠀋, with
    // no pair split.
    query.setParam(QStringLiteral("TEXT"), text.left(10));
    query.open();
    // Refused means nothing stored, not a cut text.
    QCOMPARE(query.value(0).toInt(), refused ? 0 : 1);
}

void TestExistingDatabases::characterOutsideCodePageIsRefused()
{
    OlderDatabase db(Variant::ShiftJis);
    QString error;
    try {
        // 見積 can be encoded and 😀 cannot; the message has to name just that character, whole,
        // though it takes two UTF-16 units.
        RegistrationQueries::insertKeyword(db.connection(), 1, QStringLiteral("見積😀"), QStringLiteral("tanaka"),
                                           QDate::currentDate());
    } catch (const DatabaseError &e) {
        error = e.text();
    }
    QCOMPARE(error, QStringLiteral("「キーワード」の「😀」は、このデータベースの文字コード (Shift_JIS) で保存できない文字です。"));
    Statement query(db.connection());
    query.setSql(QStringLiteral("select count(*) from KEY_WORDS"));
    query.open();
    QCOMPARE(query.value(0).toInt(), 1);
}

void TestExistingDatabases::errorsCarryCodes()
{
    OlderDatabase db(Variant::Utf8Schema);
    Statement insert(db.connection());
    // A plain insert, without registerUser and its Duplicate result, lets the engine's own unique
    // constraint fail, so the error that reaches the caller can be inspected.
    insert.setSql(QStringLiteral("insert into USER_REGISTRY (USER_NAME) values ('tanaka')"));
    try {
        insert.execute();
        QFAIL("a second tanaka was stored");
    } catch (const DatabaseError &e) {
        QVERIFY(e.hasCode(335544665)); // isc_unique_key_violation
        QVERIFY(e.text().contains(QLatin1String("UQ_USER_REGISTRY_USER_NAME")));
    }
}

// A workstation keeps its prepared statements; another attachment (the
// administration tool's upgrade) must still be able to widen a column, and
// the workstation sees the new width.
void TestExistingDatabases::keptStatementsLeaveTablesAlterable()
{
    try {
        OlderDatabase db(Variant::ShiftJis);
        Connection &connection = db.connection();
        // Logging on and off leaves prepared statements on USER_REGISTRY behind in this
        // connection, which is the state the alter below has to cope with.
        QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("himitsu")), UserQueries::LogOn::LoggedOn);
        QCOMPARE(UserQueries::logOff(connection, QStringLiteral("tanaka")), 1);

        Connection admin(QStringLiteral("admin"));
        admin.params().setValue(QStringLiteral("Database"), db.path());
        admin.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        Statement alter(admin);
        // Firebird refuses to alter a table that another attachment's prepared statements still
        // use, so this succeeds only if those of the first connection do not stand in the way.
        alter.setSql(QStringLiteral("alter table USER_REGISTRY alter USER_PASSWORD type varchar(255)"));
        alter.execute();

        // This variant stores the password as it is, so all 100 characters have to fit the column;
        // the logon below shows that the stored text still matches.
        const QString longPassword = QStringLiteral("p").repeated(100);
        QCOMPARE(UserQueries::registerUser(connection, QStringLiteral("sato"), longPassword, QString(), QDate::currentDate()),
                 UserQueries::Registration::Registered);
        QCOMPARE(UserQueries::logOn(connection, QStringLiteral("sato"), longPassword), UserQueries::LogOn::LoggedOn);
    } catch (const AppError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

QString TestExistingDatabases::today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

QTEST_MAIN(TestExistingDatabases)
#include "TestExistingDatabases.moc"
