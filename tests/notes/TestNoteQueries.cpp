/*
 * Runs NoteQueries against real notes in a database, and checks its two text-building helpers
 * without one. The insert, update and search tests each build their own LoggedOnApp, so a data row
 * starts without the notes of the row before. The functions ending in _data supply the rows and
 * the test of the same name fetches them by column name, so column and QFETCH names must agree.
 * The tests lean on one storage rule: a title or memo is stored with an end mark added, so inputs
 * are written without it and expected values with it.
 */
#include "NotesFixture.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "core/AppError.h"
#include "data/notes/NoteQueries.h"

#include <QTest>

namespace {
// The end mark: one ideographic space. It differs from the ordinary blank, so a blank the user
// typed can still be told from it.
const QString M = QStringLiteral("\u3000");
}

class TestNoteQueries : public QObject
{
    Q_OBJECT

private slots:
    void insertStoresTextsWithEndMark_data();
    void insertStoresTextsWithEndMark();
    void updateChangesOnlyThatNote();
    void wordsFromFields_data();
    void wordsFromFields();
    void commandTexts_data();
    void commandTexts();
    void searchMatches_data();
    void searchMatches();

private:
    // Keeps the data set's row order, so comparing its result checks the sorting as well as the
    // matches.
    static QStringList titlesOf(ClientDataSet &dataSet);
};

void TestNoteQueries::insertStoresTextsWithEndMark_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("memo");

    QTest::newRow("plain") << QStringLiteral("会議の記録") << QStringLiteral("議事録です");
    // Nothing is trimmed: "title " is expected back as "title ", blank included, followed by the
    // mark.
    QTest::newRow("typed trailing blank stays before the mark") << QStringLiteral("title ") << QStringLiteral("memo ");
    QTest::newRow("lines of the text kept") << QStringLiteral("t") << QStringLiteral("line one\nline two\n");
    // Blanks do not count as empty input: three blanks are stored as three blanks and the mark.
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral(" ");
}

void TestNoteQueries::insertStoresTextsWithEndMark()
{
    QFETCH(QString, title);
    QFETCH(QString, memo);
    LoggedOnApp app;
    NoteQueries::insertNote(app.session().mainConnection(), title, memo, QStringLiteral("hanako"));
    QCOMPARE(app.noteCount(), 1);
    // The highest inputno is the new note, because the count above has just shown that there is
    // only one.
    const int number = app.db.scalar(QStringLiteral("select max(inputno) from memo")).toInt();
    const StoredNote stored = app.note(number);
    QCOMPARE(stored.title, title + M);
    QCOMPARE(stored.memo, memo + M);
    QCOMPARE(stored.userName, QStringLiteral("hanako"));
    QCOMPARE(stored.ts, QDate::currentDate());
}

void TestNoteQueries::updateChangesOnlyThatNote()
{
    LoggedOnApp app;
    const int first = app.addNote(QStringLiteral("one"), QStringLiteral("a"));
    const int second = app.addNote(QStringLiteral("two"), QStringLiteral("b"));
    // The texts go in with a mark already on them, like texts read back from a stored note. The
    // update adds its own without looking, so "two" with one mark is stored as "two" with two.
    NoteQueries::updateNote(app.session().mainConnection(), QStringLiteral("two") + M, QStringLiteral("b\nc") + M,
                            second);
    QCOMPARE(app.note(second).title, QStringLiteral("two") + M + M);
    QCOMPARE(app.note(second).memo, QStringLiteral("b\nc") + M + M);
    // Still a single mark, the one from adding the note: the update was limited to the number it
    // was given.
    QCOMPARE(app.note(first).title, QStringLiteral("one") + M);
    QCOMPARE(app.note(first).memo, QStringLiteral("a") + M);
}

void TestNoteQueries::wordsFromFields_data()
{
    QTest::addColumn<QString>("t1");
    QTest::addColumn<QString>("t2");
    QTest::addColumn<QString>("t3");
    QTest::addColumn<QStringList>("words");

    // An empty field. Words count only when the fields are filled from the left without a gap, so
    // just three patterns give a result: first, first two, all three.
    const QString e;
    QTest::newRow("none") << e << e << e << QStringList();
    QTest::newRow("first") << "a" << e << e << QStringList{"a"};
    QTest::newRow("first two") << "a" << "b" << e << QStringList{"a", "b"};
    QTest::newRow("all three") << "a" << "b" << "c" << QStringList{"a", "b", "c"};
    // A gap discards everything: "a", empty, "c" gives no words at all, not "a" and "c".
    QTest::newRow("gap in the middle") << "a" << e << "c" << QStringList();
    QTest::newRow("second only") << e << "b" << e << QStringList();
    QTest::newRow("second and third") << e << "b" << "c" << QStringList();
    QTest::newRow("third only") << e << e << "c" << QStringList();
    // A field is judged by being empty, not by being blank, so a single space is searched for.
    QTest::newRow("blanks are a word") << " " << e << e << QStringList{" "};
}

void TestNoteQueries::wordsFromFields()
{
    QFETCH(QString, t1);
    QFETCH(QString, t2);
    QFETCH(QString, t3);
    QFETCH(QStringList, words);
    QCOMPARE(NoteQueries::titleSearchWords(t1, t2, t3), words);
}

void TestNoteQueries::commandTexts_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<QString>("text");
    // The texts are compared character for character: this one ends in a blank, and the two-word
    // form has a blank after its second bracket. The first parameter is plain :title; numbering
    // starts with :title2.
    QTest::newRow("one") << 1
                         << "select inputno,title,memo from memo where title like :title order by inputno desc ";
    QTest::newRow("two") << 2
                         << "select inputno,title,memo from memo where (title like :title) And ( title like :title2) "
                            "order by inputno desc";
    QTest::newRow("three") << 3
                           << "select inputno,title,memo from memo where (title like :title) And (title like :title2) "
                              "And (title like :title3) order by inputno desc";
}

void TestNoteQueries::commandTexts()
{
    QFETCH(int, words);
    QFETCH(QString, text);
    QCOMPARE(NoteQueries::titleSearchCommand(words), text);
}

QStringList TestNoteQueries::titlesOf(ClientDataSet &dataSet)
{
    QStringList titles;
    for (int row = 0; row < dataSet.recordCount(); ++row)
        titles.append(dataSet.value(row, QStringLiteral("TITLE")).toString());
    return titles;
}

void TestNoteQueries::searchMatches_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected"); // titles without the end mark, newest first

    // Stored oldest first: see searchMatches.
    QTest::newRow("word anywhere, newest first")
        << QStringList{"alpha"} << QStringList{"xalphax", "the alpha", "alpha report"};
    // Each stored title ends in the mark, so searching for it finds all six notes.
    QTest::newRow("the end mark matches every note")
        << QStringList{M} << QStringList{"東京都の報告", "とうきょう", "xalphax", "beta", "the alpha", "alpha report"};
    QTest::newRow("kanji part") << QStringList{"京都"} << QStringList{"東京都の報告"};
    QTest::newRow("kana part") << QStringList{"きょう"} << QStringList{"とうきょう"};
    QTest::newRow("kanji and kana mixed") << QStringList{"都の報"} << QStringList{"東京都の報告"};
    // The order of the words does not matter: "the alpha" is found although "the" comes first in
    // it. "alpha report" and "xalphax" drop out for lack of "the".
    QTest::newRow("two words, both needed")
        << QStringList{"alpha", "the"} << QStringList{"the alpha"};
    // "the alpha" and "xalphax" contain "al" and "ph" but not "rep", so the third condition leaves
    // one title.
    QTest::newRow("three words, all needed")
        << QStringList{"al", "ph", "rep"} << QStringList{"alpha report"};
    QTest::newRow("nothing found") << QStringList{"zzz"} << QStringList();
    // The percent sign reaches the like pattern as it is: "al", then anything (here "pha "), then
    // "rep".
    QTest::newRow("percent typed acts as wildcard") << QStringList{"al%rep"} << QStringList{"alpha report"};
}

void TestNoteQueries::searchMatches()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    LoggedOnApp app;
    // The order of adding decides the numbers, and the expected lists run from the highest number
    // down. Moving a title here means reordering those lists.
    for (const char *title : {"alpha report", "the alpha", "beta", "xalphax"})
        app.addNote(QString::fromUtf8(title));
    app.addNote(QStringLiteral("とうきょう"));
    app.addNote(QStringLiteral("東京都の報告"));

    ClientDataSet dataSet;
    // The data set has no connection of its own, so it gets the session's before the search uses
    // it.
    app.session().setDatasetConnectionParams(dataSet);
    NoteQueries::searchByTitle(dataSet, words);
    QStringList expectedStored;
    for (const QString &title : expected)
        expectedStored.append(title + M);
    QCOMPARE(titlesOf(dataSet), expectedStored);
    // Numbers come down, and the note text is there whole.
    for (int row = 1; row < dataSet.recordCount(); ++row)
        QVERIFY(dataSet.value(row - 1, QStringLiteral("INPUTNO")).toInt()
                > dataSet.value(row, QStringLiteral("INPUTNO")).toInt());
    // Reads the current record, which exists only if something was found. The notes were added
    // without a memo argument, so "text" is what the fixture puts there.
    if (!expected.isEmpty())
        QCOMPARE(dataSet.fieldValue(QStringLiteral("MEMO")).toString(), QStringLiteral("text") + M);
}

QTEST_MAIN(TestNoteQueries)

#include "TestNoteQueries.moc"
