/*
 * Fills a test database with ten fixed documents and puts a live search window over it. The window
 * setup inserts the rows first, then points the session at the same database file, opens the main
 * connection and creates the form last, so the form starts over a filled, connected database.
 * Tests then type and click by widget name and read the form's own datasets, which the list
 * helpers turn into plain values to compare.
 */
#include "SearchFixture.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "app/Session.h"
#include "connection/Statement.h"
#include "core/Paths.h"
#include "search/TSearchForm.h"
#include "store/BadCharacterTable.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace SearchFixture {

namespace {

struct Row
{
    int id;
    const char16_t *fileName;
    const char16_t *user;
    QDate registered;
    const char16_t *text;
    QStringList keywords;
};

} // namespace

QString badCharacters()
{
    return QString::fromUtf16(kBadCharacterTable);
}

void insertDocuments(TestDatabase &db)
{
    // The dates sit on the edges of 2002: a search from 1 January to 31 December takes documents 1
    // and 3 and must leave 4 (the day before) and 5 (the day after). Keywords 4 and 5 tell a
    // literal percent from a wildcard: "0%達" read as a pattern would also match "10達".
    const QList<Row> rows = {
        {7, u"annual.txt", u"yamadataro", QDate(2002, 7, 7), u"", {"annual report", "bcd"}},
        {3, u"abc.txt", u"suzuki", QDate(2002, 12, 31), u"abc xyz", {}},
        {10, u"ten.bin", u"suzuki", QDate(2002, 10, 10), u"", {}},
        {1, u"report.doc", u"yamada", QDate(2002, 1, 1), u"first text", {"abc"}},
        {5, u"plan2.pdf", u"suzuki", QDate(2003, 1, 1), u"", {QStringLiteral("10達")}},
        {9, u"nine.bin", u"suzuki", QDate(2002, 9, 9), u"", {}},
        {2, u"memo.txt", u"yamada", QDate(2002, 6, 15), u"memo text", {"ab", "xyz"}},
        {6, u"議事録.doc", u"田中", QDate(2002, 3, 3), u"会議の記録", {QStringLiteral("会議議事録"), badCharacters()}},
        {4, u"plan.pdf", u"yamada", QDate(2001, 12, 31), u"", {QStringLiteral("100%達成")}},
        {8, u"eight.bin", u"suzuki", QDate(2002, 8, 8), u"", {}},
    };
    for (const Row &row : rows) {
        Statement insert(db.check());
        insert.setSql(QStringLiteral("insert into documents (id, file_name, user_name, registered_date, "
                                     "text_file) values (:id, :name, :user, :day, :text)"));
        insert.setParam(QStringLiteral("id"), row.id);
        insert.setParam(QStringLiteral("name"), QString::fromUtf16(row.fileName));
        insert.setParam(QStringLiteral("user"), QString::fromUtf16(row.user));
        insert.setParam(QStringLiteral("day"), row.registered);
        insert.setParam(QStringLiteral("text"), QString::fromUtf16(row.text));
        insert.execute();
        for (const QString &keyword : row.keywords) {
            Statement add(db.check());
            add.setSql(QStringLiteral("insert into key_words (id, key_word) values (:id, :word)"));
            add.setParam(QStringLiteral("id"), row.id);
            add.setParam(QStringLiteral("word"), keyword);
            add.execute();
        }
    }
    // Later intakes number on from the fixture.
    db.exec(QStringLiteral("alter table documents alter column id restart with 10"));
}

void setStoredFile(TestDatabase &db, int id, const QByteArray &data)
{
    Statement update(db.check());
    update.setSql(QStringLiteral("update documents set data_file = :data where id = :id"));
    update.setParam(QStringLiteral("data"), data);
    update.setParam(QStringLiteral("id"), id);
    update.execute();
}

// Seven is odd, so each full block of 256 bytes holds every value once. The i / 256 part shifts
// each block by one: byte 0 is 0 and byte 256 is 1, so swapped or lost blocks show. The pattern
// repeats after 65536 bytes.
QByteArray sampleBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// Keeps the dataset's row order, so a test can check the listing order too.
QList<int> ids(const ClientDataSet &dataSet)
{
    QList<int> result;
    for (int row = 0; row < dataSet.recordCount(); ++row)
        result.append(dataSet.value(row, QStringLiteral("ID")).toInt());
    return result;
}

QStringList keywords(const ClientDataSet &dataSet)
{
    QStringList result;
    for (int row = 0; row < dataSet.recordCount(); ++row)
        result.append(dataSet.value(row, QStringLiteral("KEY_WORD")).toString());
    // Sorted, so a comparison does not depend on the order of the listing.
    result.sort();
    return result;
}

} // namespace SearchFixture

SearchWindowSetup::SearchWindowSetup()
    : session(new Session(&mainWindow))
{
    db.writeConnectionSettings();
    Paths::ensureTempFolder(); // as the main window makes it at start-up
    SearchFixture::insertDocuments(db);
    const QString path = db.path();
    session->setDatabasePathSource([path] { return path; });
    session->setUserNameSource([] { return QStringLiteral("yamada"); });
    session->mainConnection().params().setValue(QStringLiteral("Database"), path);
    session->mainConnection().params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    session->mainConnection().open();
    form = TSearchForm::create(*session, &mainWindow);
    form->show();
    QApplication::setActiveWindow(form.get());
}

SearchWindowSetup::~SearchWindowSetup()
{
    // Runs before any member is destroyed, so the form goes while the session, main window and
    // database still exist.
    form.reset();
}

void SearchWindowSetup::click(const char *button) const
{
    QPushButton *b = find<QPushButton>(button);
    // QPushButton::click() does nothing on a disabled button, so without this check the test would
    // go on as if it had been pressed.
    if (!b->isEnabled())
        QTest::qFail(qPrintable(QStringLiteral("button %1 is disabled").arg(QLatin1String(button))), __FILE__, __LINE__);
    b->click();
}

void SearchWindowSetup::type(const char *field, const QString &text) const
{
    auto *edit = find<QLineEdit>(field);
    edit->clear();
    // Key clicks carry Latin-1 only; other text arrives as an input method would commit it.
    bool latin1 = true;
    // The limit is ASCII: "é" (0xE9) already goes through setText, which sends no key events.
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 0x80;
    if (latin1)
        QTest::keyClicks(edit, text);
    else
        edit->setText(text);
}

ClientDataSet &SearchWindowSetup::result() const
{
    return form->QDynamic();
}

ClientDataSet &SearchWindowSetup::keywordList() const
{
    return form->QShowKeyWords();
}
