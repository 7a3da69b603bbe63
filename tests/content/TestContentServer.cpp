/*
 * Stores a PDF over one connection and looks for it over a second one, both open on the same
 * server database. The text is extracted by the background queue, so the order matters: store,
 * search in vain, queue, wait until idle, and only then ask the second connection for state, hits
 * and snippets.
 */
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "ServerFixture.h"

#include "connection/Connection.h"
#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"

#include <QTest>

using ContentExtraction::State;

// Two workstations on one server: what one stores, the other finds by the
// words inside it, through the index in the database itself.
class TestContentServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }
    void oneStoresAnotherFindsByContent();
};

namespace {

// Opens a separate connection for each call, owned by the caller. The parameters must be set
// before open.
std::unique_ptr<Connection> workstation(const ServerDatabase &db)
{
    auto connection = std::make_unique<Connection>();
    connection->params().setValue(QStringLiteral("Database"), db.database());
    connection->params().setValue(QStringLiteral("User_Name"), TestServer::user());
    connection->params().setValue(QStringLiteral("Password"), TestServer::password());
    connection->open();
    return connection;
}

} // namespace

void TestContentServer::oneStoresAnotherFindsByContent()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    auto first = workstation(db);
    auto second = workstation(db);

    const int id = storeDocument(*first, ContentFiles::pdf({QStringLiteral("表紙"), QStringLiteral("支店間の共有フォルダ移行手順")}),
                                 QStringLiteral("移行手順.pdf"));
    // Storing alone must not make the words findable; this shows that the later hit comes from the
    // queued extraction.
    QVERIFY(ContentQueries::search(*second, QStringLiteral("共有フォルダ")).hits.isEmpty());
    // The first workstation's intake queues the text; the second sees it
    // once that is stored.
    BackgroundExtraction::instance().queue(*first, id);
    // Waits up to two minutes (120,000 ms).
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(120000));
    QCOMPARE(ContentIndex::state(*second, id), State::Text);
    const auto found = ContentQueries::search(*second, QStringLiteral("共有フォルダ 移行"));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).id, id);
    const auto snippets = ContentQueries::snippets(*second, id, QStringLiteral("共有フォルダ"));
    QVERIFY(!snippets.isEmpty());
    // Page 1 holds only 表紙, so the snippet must name page 2.
    QCOMPARE(snippets.at(0).page, 2);
    QVERIFY(ContentQueries::search(*second, QStringLiteral("本社")).hits.isEmpty());
}

QTEST_MAIN(TestContentServer)
#include "TestContentServer.moc"
