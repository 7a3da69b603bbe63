/*
 * Opens the built help collections with Qt's own help engine and checks their files, pages,
 * contents tree and index. Each test takes a collection's path under the program directory, copies
 * it with its .qch into a temporary folder, and calls setupData on the copy before asking for
 * anything. Tests that read pages or keywords alone use QHelpEngineCore. Those that read the
 * contents or index models use QHelpEngine, and must wait in modelsBuilt before they look at a
 * model or let the engine go.
 */
#include "desktop/Help.h"
#include "desktop/HelpViewer.h"

#include <QFileInfo>
#include <QHelpContentModel>
#include <QHelpEngine>
#include <QHelpEngineCore>
#include <QHelpIndexModel>
#include <QHelpLink>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// What the help build put beside the program: both collections, with the
// documentation the viewer's topic addresses name, a Japanese table of
// contents and a Japanese index.
class TestHelpBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void collectionsBuilt_data();
    void collectionsBuilt();
    void userRegistryTopicInBoth_data();
    void userRegistryTopicInBoth();
    void contentsInJapanese();
    void indexInJapanese();
    void pagesInApplicationHelp_data();
    void pagesInApplicationHelp();

private:
    // The directory is fixed when the test is compiled. Both collection paths below are derived
    // from it by the same Help functions the program offers for finding its help.
    static QString programDir() { return QStringLiteral(FUMIKURA_PROGRAM_DIR); }
    static QString applicationCollection() { return Help::applicationHelpFileFor(programDir()); }
    static QString windowCollection() { return Help::windowHelpFileFor(programDir()); }
    // Shared by all tests and removed together with the test object.
    QTemporaryDir m_copies;
    QString copyOf(const QString &collection);
};

// When initTestCase fails Qt Test runs none of the other tests, so copyOf can count on a usable
// folder.
void TestHelpBuild::initTestCase()
{
    QVERIFY(m_copies.isValid());
}

// Qt Help writes into a collection it opens; the tests read copies.
QString TestHelpBuild::copyOf(const QString &collection)
{
    // The copy keeps the name of its parent folder: help/fumikura.qhc goes to help/ in the
    // temporary folder and Help/FumikuraHelp.qhc to Help/. The .qch goes beside its collection
    // because a collection refers to its documentation by relative path.
    const QFileInfo info(collection);
    const QString folder = m_copies.filePath(info.dir().dirName());
    QDir().mkpath(folder);
    const QString copy = folder + QLatin1Char('/') + info.fileName();
    const QString documentation = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".qch");
    // QFile::copy does not overwrite. Removing the old copy gives each test a fresh collection,
    // while a .qch copied by an earlier test simply stays.
    QFile::remove(copy);
    QFile::copy(collection, copy);
    QFile::copy(documentation, folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".qch"));
    return copy;
}

void TestHelpBuild::collectionsBuilt_data()
{
    // The paths are spelled out here instead of coming from Help, so a change to the places Help
    // names cannot carry this test along with it. The two folders differ only in the case of one
    // letter.
    QTest::addColumn<QString>("collection");
    QTest::newRow("application help beside the program")
        << programDir() + QStringLiteral("/help/fumikura.qhc");
    QTest::newRow("window help under Help/") << programDir() + QStringLiteral("/Help/FumikuraHelp.qhc");
}

void TestHelpBuild::collectionsBuilt()
{
    QFETCH(QString, collection);
    QVERIFY2(QFileInfo::exists(collection), qPrintable(collection));
    // Takes off the four characters of ".qhc": fumikura.qhc leads to fumikura.qch.
    const QString documentation = collection.chopped(4) + QStringLiteral(".qch");
    QVERIFY2(QFileInfo::exists(documentation), qPrintable(documentation));

    QHelpEngineCore engine(copyOf(collection));
    engine.setReadOnly(true);
    QVERIFY(engine.setupData());
    // Compares the whole list, so a second registered documentation fails as surely as a missing
    // one. The expected namespace comes from the path of the original, not of the copy.
    QCOMPARE(engine.registeredDocumentations(), QStringList{HelpViewer::documentationNamespace(collection)});
}

void TestHelpBuild::pagesInApplicationHelp_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("title");
    // An empty list checks nothing, so a row with two empty lists tests the title alone.
    QTest::addColumn<QStringList>("says");    // the page holds these
    QTest::addColumn<QStringList>("saysNot"); // and none of these
    // The search window's pages open these topics.
    // clang-format off
    QTest::newRow("keyword search") << "search_keyword.html" << "キーワードで検索" << QStringList() << QStringList();
    QTest::newRow("attribute search") << "search_attributes.html" << "文書属性で検索" << QStringList() << QStringList();
    QTest::newRow("number search") << "search_number.html" << "文書番号で検索" << QStringList() << QStringList();
    QTest::newRow("content search") << "search_content.html" << "本文で検索とプレビュー" << QStringList()
                                    << QStringList();
    QTest::newRow("the contents page lists content search and the intake folder")
        << "index.html" << "文書管理システム ヘルプ"
        << QStringList{QStringLiteral("href=\"search_content.html\""), QStringLiteral("href=\"intake_folder.html\"")}
        << QStringList();
    // The scan and intake folder windows open these (help button, F1).
    QTest::newRow("scan window") << "scan.html" << "スキャン取り込み"
                                 << QStringList{QStringLiteral("href=\"intake_folder.html\"")} << QStringList();
    QTest::newRow("intake folder window, with the copier's setup")
        << "intake_folder.html" << "取り込みフォルダ"
        << QStringList{QStringLiteral("登録済み"), QStringLiteral("登録できません"), QStringLiteral("/etc/fstab"),
                       QStringLiteral("削除されることはありません"), QStringLiteral(".fumikura-claims/"),
                       QStringLiteral("IntakeFolder/Workstation"), QStringLiteral("href=\"style.css\"")}
        << QStringList();
    // The one row that also forbids text: the page must give the installed paths, and must neither
    // name that driver package nor describe a path as seen from the folder current at start.
    QTest::newRow("installation, as the package installs")
        << "installation.html" << "インストールと設定ファイル"
        << QStringList{QStringLiteral("apt-get install ./fumikura_"), QStringLiteral("/usr/bin/fumikura-extract"),
                       QStringLiteral("/usr/bin/fumikura-admin"), QStringLiteral("/usr/share/fumikura/help/"),
                       QStringLiteral("fumikura-createdb")}
        << QStringList{QStringLiteral("libqt6sql6-ibase"), QStringLiteral("起動したときのカレントフォルダーから見た")};
    // clang-format on
}

void TestHelpBuild::pagesInApplicationHelp()
{
    QFETCH(QString, topic);
    QFETCH(QString, title);
    QFETCH(QStringList, says);
    QFETCH(QStringList, saysNot);
    QHelpEngineCore engine(copyOf(applicationCollection()));
    engine.setReadOnly(true);
    QVERIFY(engine.setupData());
    // The address is made by HelpViewer from the original collection's path, as the viewer would
    // make it. A page that is not there gives empty data, so the title check is the one that fails
    // and names the topic.
    const QString page = QString::fromUtf8(engine.fileData(QUrl(HelpViewer::topicUrl(applicationCollection(), topic))));
    QVERIFY2(page.contains(QStringLiteral("<title>%1</title>").arg(title)), qPrintable(topic));
    // The search runs over the raw HTML, so links are matched exactly as written, quotes included.
    for (const QString &text : says)
        QVERIFY2(page.contains(text), qPrintable(text));
    for (const QString &text : saysNot)
        QVERIFY2(!page.contains(text), qPrintable(text));
}

void TestHelpBuild::userRegistryTopicInBoth_data()
{
    QTest::addColumn<QString>("collection");
    QTest::newRow("application help") << applicationCollection();
    QTest::newRow("window help") << windowCollection();
}

void TestHelpBuild::userRegistryTopicInBoth()
{
    QFETCH(QString, collection);
    QHelpEngineCore engine(copyOf(collection));
    engine.setReadOnly(true);
    QVERIFY(engine.setupData());
    // Both collections must hold a page under this same file name; only the namespace part of the
    // address depends on the collection.
    const QUrl topic(HelpViewer::topicUrl(collection, QStringLiteral("user_registry.htm")));
    const QString page = QString::fromUtf8(engine.fileData(topic));
    QVERIFY2(page.contains(QStringLiteral("<title>ユーザー登録</title>")), qPrintable(topic.toString()));
    QVERIFY(page.contains(QStringLiteral("ユーザー登録を完了しました。")));

    const QList<QHelpLink> links = engine.documentsForKeyword(QStringLiteral("ユーザー登録"));
    // Exactly one link, so the keyword leads straight to the page, and its address must equal the
    // one built from the topic name.
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().url, topic);
}

namespace {

// Once set up, the engine builds its contents and its index on threads of
// its own; destroyed while either still runs, it frees memory twice.
bool modelsBuilt(QHelpEngine &engine)
{
    // The spies count only signals sent after this point, so call this directly after setupData.
    QSignalSpy contents(engine.contentModel(), &QHelpContentModel::contentsCreated);
    QSignalSpy index(engine.indexModel(), &QHelpIndexModel::indexCreated);
    QDeadlineTimer deadline(30000);
    // Goes on until both signals have come and neither model is still building. One finished model
    // is not enough: with the contents ready and the index still running, the loop continues.
    // qWait keeps the event loop turning, so results from the threads can be delivered.
    while (!deadline.hasExpired()
           && (contents.isEmpty() || index.isEmpty() || engine.contentModel()->isCreatingContents()
               || engine.indexModel()->isCreatingIndex()))
        QTest::qWait(20);
    // False means the 30 seconds ran out, even if both models finished during the last wait.
    return !deadline.hasExpired();
}

} // namespace

void TestHelpBuild::contentsInJapanese()
{
    QHelpEngine engine(copyOf(applicationCollection()));
    engine.setReadOnly(true);
    QVERIFY(engine.setupData());
    QVERIFY(modelsBuilt(engine));
    QHelpContentModel *model = engine.contentModel();

    // The pages stand at the top, so the contents show without unfolding.
    QStringList titles;
    // rowCount() without a parent counts the top level only, so pages nested under another do not
    // get into titles.
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->data(model->index(row, 0), Qt::DisplayRole).toString();
    // value(0) gives an empty text for an empty list, so empty contents fail the comparison
    // instead of reading out of range.
    QCOMPARE(titles.value(0), QStringLiteral("はじめに"));
    // One page per window and task.
    for (const QString &title :
         {QStringLiteral("データベースへの接続"), QStringLiteral("ユーザー登録"), QStringLiteral("ログインとログオフ"),
          QStringLiteral("文書の登録"), QStringLiteral("文書属性登録ウィンドウ（キーワード）"),
          QStringLiteral("テキストデータ編集"), QStringLiteral("文書検索ウィンドウ"),
          QStringLiteral("文書の復元・内容確認・登録内容編集"), QStringLiteral("情報の登録"),
          QStringLiteral("情報の検索と内容編集"), QStringLiteral("メッセージ一覧"),
          QStringLiteral("複数のワークステーションで使う"), QStringLiteral("スキャン取り込み"),
          QStringLiteral("取り込みフォルダ")})
        QVERIFY2(titles.contains(title), qPrintable(title));
    // titles was filled in row order, so a position in it is also a row of the model. The loop
    // above has already made sure this title is there, so indexOf cannot give -1.
    const QModelIndex search = model->index(titles.indexOf(QStringLiteral("文書検索ウィンドウ")), 0);
    // One page a tab: keyword, attributes, number, content.
    QCOMPARE(model->rowCount(search), 4);
    // Row 3 is the last of the four children, counted from 0.
    QCOMPARE(model->index(3, 0, search).data().toString(), QStringLiteral("本文で検索とプレビュー"));
}

void TestHelpBuild::indexInJapanese()
{
    QHelpEngine engine(copyOf(applicationCollection()));
    engine.setReadOnly(true);
    QVERIFY(engine.setupData());
    QVERIFY(modelsBuilt(engine));
    QHelpIndexModel *model = engine.indexModel();
    QStringList keywords;
    for (int row = 0; row < model->rowCount(); ++row)
        keywords << model->data(model->index(row, 0), Qt::DisplayRole).toString();
    // These keywords must be present; others may stand beside them.
    for (const QString &keyword :
         {QStringLiteral("ログイン"), QStringLiteral("キーワードで検索"), QStringLiteral("ファイルの復元"),
          QStringLiteral("機種依存文字"), QStringLiteral("メッセージ"), QStringLiteral("バージョン情報"),
          QStringLiteral("取り込みフォルダ"), QStringLiteral("複合機")})
        QVERIFY2(keywords.contains(keyword), qPrintable(keyword));
    // Every keyword leads to a page that exists.
    for (const QString &keyword : keywords) {
        const QList<QHelpLink> links = engine.documentsForKeyword(keyword);
        QVERIFY2(!links.isEmpty(), qPrintable(keyword));
        QVERIFY2(!engine.fileData(links.first().url).isEmpty(), qPrintable(links.first().url.toString()));
    }
}

QTEST_MAIN(TestHelpBuild)

#include "TestHelpBuild.moc"
