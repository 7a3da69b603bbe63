/*
 * Tests the data layer from plain statements up to the widgets bound to it, each test on a fresh
 * TestDatabase. addDocument() supplies rows whose ids count up from 1, which lets the tests name
 * documents by number. openDataSet() prepares a ClientDataSet with connection parameters of its
 * own, so it reads what the statements on db.check() have committed. Each data set has a parent
 * declared after the database and is therefore destroyed before it.
 */
#include "TestDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "dbwidgets/FieldBinding.h"
#include "dbwidgets/GridBinding.h"
#include "core/AppError.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

class TestDataAccess : public QObject
{
    Q_OBJECT

private slots:
    void changeCommitsAtOnce();
    void blobRoundTripsEveryByte();
    void errorsCarryTheClientText();
    void parameterNamesIgnoreCase();
    void dataSetRowsAndCurrentRow();
    void detailFollowsMaster();
    void heldDetailReadsReadOnce();
    void textBlobsReadAsShown();
    void boundFieldChangesOnlyMemory();
    void gridFollowsCurrentRow();

private:
    static void addDocument(TestDatabase &db, int keywords);
    static ClientDataSet *openDataSet(TestDatabase &db, const QString &sql, QObject *parent);
};

void TestDataAccess::addDocument(TestDatabase &db, int keywords)
{
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into documents (file_name, registered_date) values (:f, :d)"));
    insert.setParam(QStringLiteral("f"), QStringLiteral("doc"));
    insert.setParam(QStringLiteral("d"), QDate(2002, 5, 1));
    insert.execute();
    // The highest id is the row just inserted, as nothing else writes to this database meanwhile.
    const int id = db.scalar(QStringLiteral("select max(id) from documents")).toInt();
    // Keywords are numbered from 0 within each document, so the first one is always k0.
    for (int i = 0; i < keywords; ++i)
        db.exec(QStringLiteral("insert into key_words (id, key_word) values (%1, 'k%2')").arg(id).arg(i));
}

// Despite its name it does not open the set: the caller first adds index, master or parameters and
// then calls open(). The parent owns the result.
ClientDataSet *TestDataAccess::openDataSet(TestDatabase &db, const QString &sql, QObject *parent)
{
    auto *ds = new ClientDataSet(parent);
    ds->connectionParams().setValue(QStringLiteral("Database"), db.path());
    ds->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    ds->setCommandText(sql);
    return ds;
}

void TestDataAccess::changeCommitsAtOnce()
{
    TestDatabase db;
    // A second attachment to the same file; it can see the writer's row only after a commit.
    Connection other;
    other.params().setValue(QStringLiteral("Database"), db.path());
    other.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    Statement reader(other);
    reader.setSql(QStringLiteral("select count(*) as n from user_registry"));
    reader.open();
    QCOMPARE(reader.value(QStringLiteral("n")).toInt(), 0);

    Statement writer(db.check());
    writer.setSql(QStringLiteral("insert into user_registry (user_name) values (:n)"));
    writer.setParam(QStringLiteral("n"), QStringLiteral("x"));
    // Nothing commits explicitly after this, so the count of 1 below shows that execute() itself
    // does.
    writer.execute();

    reader.open(); // a new read sees what the other attachment committed
    QCOMPARE(reader.value(QStringLiteral("n")).toInt(), 1);
}

void TestDataAccess::blobRoundTripsEveryByte()
{
    TestDatabase db;
    QByteArray bytes;
    // 300 rounds of all 256 byte values make 76800 bytes, more than the 65535 one blob segment can
    // carry, with zero bytes throughout.
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into documents (data_file) values (:data)"));
    insert.setParam(QStringLiteral("data"), bytes);
    insert.execute();
    Statement query(db.check());
    query.setSql(QStringLiteral("select data_file from documents"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("DATA_FILE")).toByteArray(), bytes);
}

void TestDataAccess::errorsCarryTheClientText()
{
    TestDatabase db;
    Statement bad(db.check());
    bad.setSql(QStringLiteral("select nothing from nowhere"));
    try {
        bad.open();
        QFAIL("no error");
    } catch (const DatabaseError &error) {
        // Firebird folds unquoted names to capitals, so nowhere comes back as NOWHERE.
        QVERIFY2(error.text().contains(QStringLiteral("NOWHERE")), qPrintable(error.text()));
    }

    Connection missing;
    // The directory exists but the file was never created, so open() has to fail and name it.
    missing.params().setValue(QStringLiteral("Database"), db.root() + QStringLiteral("/missing.fdb"));
    try {
        missing.open();
        QFAIL("no error");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.text().contains(QStringLiteral("missing.fdb")), qPrintable(error.text()));
    }
    // A failed open() must not leave the connection marked as open.
    QVERIFY(!missing.isOpen());
}

void TestDataAccess::parameterNamesIgnoreCase()
{
    // Colons inside the quoted text and after the comment dashes are not parameters; the scan has
    // to pick up again on the next line for :d_2.
    const PositionalSql sql = toPositional(
        QStringLiteral("select ':skip' from t where a = :Name and b = :NAME -- :c\n and d = :d_2"));
    // A repeated name is listed once per question mark, so the list can be bound by position: the
    // first two marks both take NAME.
    QCOMPARE(sql.names, (QStringList{QStringLiteral("NAME"), QStringLiteral("NAME"), QStringLiteral("D_2")}));
    QCOMPARE(sql.text, QStringLiteral("select ':skip' from t where a = ? and b = ? -- :c\n and d = ?"));

    TestDatabase db;
    Statement missingValue(db.check());
    missingValue.setSql(QStringLiteral("select * from memo where inputno = :no"));
    // A parameter without a value is an error and is not sent as NULL, which would silently find
    // nothing.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, missingValue.open());
}

void TestDataAccess::dataSetRowsAndCurrentRow()
{
    TestDatabase db;
    for (int i = 0; i < 3; ++i)
        addDocument(db, 0);
    QObject owner;
    ClientDataSet *ds = openDataSet(db, QStringLiteral("select id, file_name from documents order by id desc"), &owner);
    // The statement delivers ids 3, 2, 1, and the index has to turn them into 1, 2, 3.
    ds->setIndexFieldName(QStringLiteral("id"));
    ds->open();
    QCOMPARE(ds->recordCount(), 3);
    QCOMPARE(ds->currentRow(), 0);
    QCOMPARE(ds->fieldValue(QStringLiteral("ID")).toInt(), 1); // index on ID wins over the order
    ds->last();
    QCOMPARE(ds->fieldValue(QStringLiteral("id")).toInt(), 3);
    // Already on the last row, so next() stays at row 2 and does not run past the end.
    ds->next();
    QCOMPARE(ds->currentRow(), 2);
    ds->close();
    QVERIFY(!ds->isActive());
    QCOMPARE(ds->rowCount(), 0);
    // A closed set answers with a null value instead of failing, so bound widgets may still ask.
    QVERIFY(ds->fieldValue(QStringLiteral("id")).isNull());
    addDocument(db, 0);
    ds->open();
    // Opening again reads afresh: the fourth document is there and the current row is back at the
    // first.
    QCOMPARE(ds->recordCount(), 4);
    QCOMPARE(ds->currentRow(), 0);
}

// Documents 1, 2 and 3 have two, no and one keyword, so each move of the master must change the
// detail's count.
void TestDataAccess::detailFollowsMaster()
{
    TestDatabase db;
    addDocument(db, 2);
    addDocument(db, 0);
    addDocument(db, 1);
    QObject owner;
    ClientDataSet *master = openDataSet(db, QStringLiteral("select id from documents"), &owner);
    master->setIndexFieldName(QStringLiteral("ID"));
    ClientDataSet *detail = openDataSet(db, QStringLiteral("select * from key_words where id = :ID"), &owner);
    // The :ID in this command is filled from the master's current row, and each move reads the
    // detail again.
    detail->setMaster(master, QStringLiteral("ID"), QStringLiteral("ID"));
    master->open();
    detail->open();
    QCOMPARE(detail->recordCount(), 2);
    master->next();
    QCOMPARE(detail->recordCount(), 0);
    QVERIFY(detail->columnIndex(QStringLiteral("KEY_WORD")) >= 0); // columns stay for the grid
    master->next();
    QCOMPARE(detail->recordCount(), 1);
    QCOMPARE(detail->fieldValue(QStringLiteral("key_word")).toString(), QStringLiteral("k0"));
    // With the master closed there is no key to follow, so the detail must show no rows.
    master->close();
    QCOMPARE(detail->recordCount(), 0);

    // A command without the key parameter is filtered on the key column.
    ClientDataSet *list = openDataSet(db, QStringLiteral("select ID, KEY_WORD,KEYWORD_NO,TS from KEY_WORDS"), &owner);
    // This command would return all three keywords; the counts of 2 and then 1 show that only the
    // current document's remain.
    list->setMaster(master, QStringLiteral("ID"), QStringLiteral("ID"));
    master->open();
    list->open();
    QCOMPARE(list->recordCount(), 2);
    master->last();
    QCOMPARE(list->recordCount(), 1);
}

void TestDataAccess::heldDetailReadsReadOnce()
{
    TestDatabase db;
    addDocument(db, 2);
    addDocument(db, 3);
    QObject owner;
    ClientDataSet *master = openDataSet(db, QStringLiteral("select id from documents where id >= :FIRST"), &owner);
    master->setIndexFieldName(QStringLiteral("ID"));
    ClientDataSet *detail = openDataSet(db, QStringLiteral("select ID, KEY_WORD from KEY_WORDS"), &owner);
    detail->setMaster(master, QStringLiteral("ID"), QStringLiteral("ID"));
    // :FIRST has no value until now, so it must be set before the master opens.
    master->setParam(QStringLiteral("FIRST"), 1);
    master->open();
    detail->open();
    QCOMPARE(detail->recordCount(), 2);

    // The search's order: result reopened on other rows, list reopened.
    QSignalSpy reads(detail, &ClientDataSet::opened);
    {
        // While this object lives, the detail puts off its reads, although the master moves and
        // the detail itself is closed and opened.
        ClientDataSet::DetailReads held(*master);
        master->close();
        master->setParam(QStringLiteral("FIRST"), 2);
        master->open();
        detail->close();
        detail->open();
        QCOMPARE(reads.count(), 0);
        // Performs the one read that is due, with the master already on document 2.
        held.finish();
    }
    QCOMPARE(reads.count(), 1);
    QCOMPARE(detail->recordCount(), 3);
    // The rows must belong to document 2, not to the one that was current when the hold began.
    QCOMPARE(detail->fieldValue(QStringLiteral("ID")).toInt(), 2);

    // Left early (an error in between): the pending read still happens.
    reads.clear();
    {
        // No finish() here: leaving the scope must do the pending read, so an exception cannot
        // leave the list showing another document's rows.
        ClientDataSet::DetailReads held(*master);
        master->close();
        master->setParam(QStringLiteral("FIRST"), 1);
        master->open();
    }
    QCOMPARE(reads.count(), 1);
    QCOMPARE(detail->recordCount(), 2);

    // A list closed inside stays closed.
    {
        ClientDataSet::DetailReads held(*master);
        // The move makes a read due, and the close after it must cancel that read; finish() may
        // not open the list again.
        master->next();
        detail->close();
        held.finish();
    }
    QVERIFY(!detail->isActive());
    QCOMPARE(detail->recordCount(), 0);
}

void TestDataAccess::textBlobsReadAsShown()
{
    TestDatabase db;
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into documents (file_name, registered_date, text_file, data_file) "
                                 "values ('doc', current_date, :t, :d)"));
    insert.setParam(QStringLiteral("t"), QStringLiteral("一行目\n二行目"));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    insert.setParam(QStringLiteral("d"), QByteArray("\x00\r\n\xff", 4));
    insert.execute();
    addDocument(db, 0); // no text block: NULL
    QObject owner;
    ClientDataSet *ds = openDataSet(db, QStringLiteral("select id, text_file, data_file from documents"), &owner);
    ds->setIndexFieldName(QStringLiteral("ID"));
    ds->open();
    QCOMPARE(ds->value(0, QStringLiteral("TEXT_FILE")), QVariant(QStringLiteral("一行目\n二行目")));
    // Column 1 is TEXT_FILE by the order of the select. data() is what a view would show, while
    // value() above asks by name.
    QCOMPARE(ds->data(ds->index(0, 1)).toString(), QStringLiteral("一行目\n二行目"));
    // The CR LF inside binary data must stay as it is; any line-break handling may touch only text
    // blobs.
    QCOMPARE(ds->value(0, QStringLiteral("DATA_FILE")), QVariant(QByteArray("\x00\r\n\xff", 4)));
    // Row 1 is the document without a text block, and its NULL must not turn into an empty string.
    QVERIFY(ds->value(1, QStringLiteral("TEXT_FILE")).isNull());
    // Row 0 is current, so fieldValue() below has to return the text just written into memory.
    QVERIFY(ds->setData(ds->index(0, 1), QStringLiteral("書き換え")));
    QCOMPARE(ds->fieldValue(QStringLiteral("TEXT_FILE")).toString(), QStringLiteral("書き換え"));
}

void TestDataAccess::boundFieldChangesOnlyMemory()
{
    TestDatabase db;
    addDocument(db, 0);
    // Owns the data set, the edits and the binding, so they all go together at the end of the
    // test.
    QWidget window;
    ClientDataSet *ds = openDataSet(db, QStringLiteral("select id, file_name from documents"), &window);
    auto *edit = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    auto *binding = new FieldBinding(ds, &window);
    ds->open();
    binding->bind(edit, QStringLiteral("FILE_NAME"));
    window.show();
    // Without an active window the edits get no focus events, and the submit on leaving the field
    // would not happen.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(edit->text(), QStringLiteral("doc"));
    edit->setFocus();
    // Typing then replaces doc instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("changed"));
    other->setFocus(); // leaving the field submits to the in-memory row
    QCOMPARE(ds->fieldValue(QStringLiteral("FILE_NAME")).toString(), QStringLiteral("changed"));
    // The database still holds the old name: submitting a field changes the row in memory and
    // writes nothing.
    QCOMPARE(db.scalar(QStringLiteral("select file_name from documents")).toString(), QStringLiteral("doc"));
    binding->setEnabled(false);
    QCOMPARE(edit->text(), QString());
    binding->setEnabled(true);
    // Comes back as the row in memory has it, so disabling must neither clear that row nor read
    // the table again.
    QCOMPARE(edit->text(), QStringLiteral("changed"));
}

void TestDataAccess::gridFollowsCurrentRow()
{
    TestDatabase db;
    addDocument(db, 0);
    addDocument(db, 0);
    QTableView view;
    ClientDataSet *ds = openDataSet(db, QStringLiteral("select file_name, id, registered_date from documents"), &view);
    ds->setIndexFieldName(QStringLiteral("ID"));
    // Only the listed columns stay visible, each under its given heading; FILE_NAME is selected
    // but not listed, so it must be hidden.
    new GridBinding(&view, ds, {{QStringLiteral("ID"), QStringLiteral("番号")},
                                {QStringLiteral("REGISTERED_DATE"), QStringLiteral("登録日")}});
    ds->open();
    QVERIFY(view.isColumnHidden(ds->columnIndex(QStringLiteral("FILE_NAME"))));
    QCOMPARE(view.model()->headerData(ds->columnIndex(QStringLiteral("ID")), Qt::Horizontal).toString(),
             QStringLiteral("番号"));
    // First direction: moving the data set moves the selection in the view.
    ds->last();
    QCOMPARE(view.currentIndex().row(), 1);
    // Other direction: selecting a cell moves the data set. Column 1 is ID, since column 0 is the
    // hidden FILE_NAME.
    view.setCurrentIndex(ds->index(0, 1));
    QCOMPARE(ds->currentRow(), 0);
}

// Widgets are created here, so this needs the main function that sets up a QApplication.
QTEST_MAIN(TestDataAccess)

#include "TestDataAccess.moc"
