/*
 * Checks content search from stored document to result list. The format tests put real files
 * through ContentIndex::extractDocument, while the matching and ranking tests hand a ready text to
 * ContentIndex::store, so the bytes stored there play no part in the result. Queries then go
 * through ContentQueries::search and ContentQueries::snippets, in several tests both before and
 * after ContentIndex::compact, because a document must be found the same way whether or not its
 * entries are merged yet. Tests that need a database build their own TestDatabase, so nothing
 * carries over between tests or data rows. The last test works on the encoded posting rows alone,
 * without a database.
 */
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "TestDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentPostings.h"
#include "content/ContentQueries.h"
#include "content/ContentText.h"
#include "data/search/SearchQueries.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <map>

using ContentExtraction::State;

// Real files of each kind → the words that must find them (with the line
// shown), and words that must not.
class TestContentSearch : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this once before the other slots, so the extraction program, whose path is fixed
    // at build time, is known before the first extractDocument or ocrAvailable call.
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    // QTest pairs a test with its rows by name: the slot ending in _data fills the table, then the
    // slot without the suffix runs once for each row. Renaming one means renaming the other.
    void findsFilesByWordsInside_data();
    void findsFilesByWordsInside();
    void normalisationMatchesWidthsAndOptionallyKana_data();
    void normalisationMatchesWidthsAndOptionallyKana();
    void lineEndsJoinJapaneseOnly_data();
    void lineEndsJoinJapaneseOnly();
    void textBlockIsSearchedToo();
    void documentDeletedElsewhereLeavesResultsAndCounts();
    void severalWordsMustAllOccurAsPhrases();
    void bestFirstThenNewest();
    void olderDatabaseHasNoContentSearch();
    void postingsRoundTrip();
};

void TestContentSearch::findsFilesByWordsInside_data()
{
    // The lists finding, shownLines and pages run in parallel: entry i of each belongs to the same
    // query. They must be equally long, as the test reads all three with at(i). notFinding stands
    // apart and may have any length.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("finding");     // each must find it
    QTest::addColumn<QStringList>("shownLines");  // the snippet of finding[i] contains this
    QTest::addColumn<QList<int>>("pages");        // page of finding[i]'s first snippet
    QTest::addColumn<QStringList>("notFinding");
    QTest::addColumn<bool>("needsOcr");

    // ① becomes 1 under NFKC, which is why the query 1番目 must find the third line, while the
    // snippet still shows ①.
    const QString memo = QStringLiteral("文書管理システムの仕様変更について\n担当：山田太郎\n①番目の議題は予算");
    // The words of a query may lie on different pages: 東京 is on page 1 and 報告書 on page 2, and the
    // first snippet is that of 東京. One word, however, must occur unbroken: 予算 and 報告 are both in
    // the file, but 予算報告 is not.
    QTest::newRow("pdf, two pages")
        << ContentFiles::pdf({QStringLiteral("第一頁 概要\n東京都の予算会議について"), QStringLiteral("第二頁\n大阪府の報告書をまとめました")})
        << QStringLiteral("会議.pdf")
        << QStringList{QStringLiteral("予算会議"), QStringLiteral("報告書"), QStringLiteral("東京 報告書")}
        << QStringList{QStringLiteral("東京都の予算会議について"), QStringLiteral("大阪府の報告書をまとめました"), QStringLiteral("東京都の予算会議について")}
        << QList<int>{1, 2, 1}
        << QStringList{QStringLiteral("名古屋"), QStringLiteral("予算報告"), QStringLiteral("東京 名古屋")} << false;
    // Width and case are evened out, so abc finds ＡＢＣ. Spelling is not: 打合せ in the text does not
    // answer to 打ち合わせ.
    QTest::newRow("docx")
        << ContentFiles::docx({QStringLiteral("議事録: ＡＢＣ株式会社との打合せ"), QStringLiteral("次回は来週の月曜日")})
        << QStringLiteral("議事録.docx")
        << QStringList{QStringLiteral("abc株式会社"), QStringLiteral("月曜日")}
        << QStringList{QStringLiteral("議事録: ＡＢＣ株式会社との打合せ"), QStringLiteral("次回は来週の月曜日")}
        << QList<int>{1, 1}
        << QStringList{QStringLiteral("打ち合わせ"), QStringLiteral("火曜日")} << false;
    // 移行計画書 is one character longer than what the text has, so a match on the leading part of a
    // query word would show up here as a false hit.
    QTest::newRow("odt")
        << ContentFiles::odt({QStringLiteral("ｶﾀｶﾅの半角テキスト"), QStringLiteral("データベース移行計画")})
        << QStringLiteral("計画.odt")
        << QStringList{QStringLiteral("カタカナ"), QStringLiteral("移行計画")}
        << QStringList{QStringLiteral("ｶﾀｶﾅの半角テキスト"), QStringLiteral("データベース移行計画")}
        << QList<int>{1, 1}
        << QStringList{QStringLiteral("移行計画書"), QStringLiteral("ひらがな")} << false;
    QTest::newRow("xlsx")
        << ContentFiles::xlsx({QStringLiteral("品番"), QStringLiteral("在庫数量の集計表"), QStringLiteral("倉庫Ｂ棟")})
        << QStringLiteral("在庫.xlsx")
        << QStringList{QStringLiteral("在庫数量"), QStringLiteral("倉庫b棟")}
        << QStringList{QStringLiteral("在庫数量の集計表"), QStringLiteral("倉庫Ｂ棟")}
        << QList<int>{1, 1}
        << QStringList{QStringLiteral("品番号"), QStringLiteral("集計表示")} << false;
    // The cells cover different ways to hold a value: A1 an inline string, B1 a plain number, C1
    // index 0 into the shared strings, and A2 two runs that must be joined to 営業第二課. The phonetic
    // reading in rPh is not cell text and must stay out. B2 holds the binary rounding of 0.3 and
    // must be indexed as 0.3, not with its long tail of digits.
    QTest::newRow("xlsx, inline strings and numbers")
        << ContentFiles::xlsxSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>売上予測の資料</t></is></c>"
                                   "<c r=\"B1\"><v>1234567</v></c><c r=\"C1\" t=\"s\"><v>0</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>営業</t></r><r><t>第二課</t></r>"
                                   "<rPh sb=\"0\" eb=\"2\"><t>エイギョウ</t></rPh></is></c>"
                                   "<c r=\"B2\"><v>0.30000000000000004</v></c></row>",
                                   {QStringLiteral("共有の文字列")})
        << QStringLiteral("売上.xlsx")
        << QStringList{QStringLiteral("売上予測"), QStringLiteral("1234567"), QStringLiteral("営業第二課"),
                       QStringLiteral("共有の文字列"), QStringLiteral("0.3")}
        << QStringList{QStringLiteral("売上予測の資料"), QStringLiteral("1234567"), QStringLiteral("営業第二課"),
                       QStringLiteral("共有の文字列"), QStringLiteral("0.3")}
        << QList<int>{1, 1, 1, 1, 1} << QStringList{QStringLiteral("エイギョウ"), QStringLiteral("30000000000000004")}
        << false;
    // Two images in one file must count as pages 1 and 2. The expected lines are only parts of the
    // drawn text, so a misread character outside those words does not fail the row.
    QTest::newRow("tiff, two pages, by OCR")
        << ContentFiles::tiff({QStringLiteral("会議資料の写真"), QStringLiteral("大阪の報告書")})
        << QStringLiteral("scan.tif") << QStringList{QStringLiteral("会議資料"), QStringLiteral("報告書")}
        << QStringList{QStringLiteral("会議資料"), QStringLiteral("報告書")} << QList<int>{1, 2}
        << QStringList{QStringLiteral("営業")} << true;
    // Slides count as pages. 営業部 is on the second line of slide 1 and 目標 on slide 2, so the query
    // with both is found and its first snippet is on page 1.
    QTest::newRow("pptx, two slides")
        << ContentFiles::pptx({QStringLiteral("新製品の発表\n営業部"), QStringLiteral("販売計画と目標")})
        << QStringLiteral("発表.pptx")
        << QStringList{QStringLiteral("新製品"), QStringLiteral("販売計画"), QStringLiteral("営業部 目標")}
        << QStringList{QStringLiteral("新製品の発表"), QStringLiteral("販売計画と目標"), QStringLiteral("営業部")}
        << QList<int>{1, 2, 1}
        << QStringList{QStringLiteral("製品発表"), QStringLiteral("計画書")} << false;
    // The same memo makes one row for each charset. Only the bytes and the name memo.txt are
    // passed on, so the charset has to be worked out from the content. The Microsoft variants of
    // the Japanese charsets are used because ① is missing from plain Shift_JIS and EUC-JP.
    for (const char *charset : {"UTF-8", "UTF-16LE", "CP932", "EUC-JP-MS"}) {
        QTest::newRow(qPrintable(QStringLiteral("text in %1").arg(QLatin1String(charset))))
            << ContentFiles::encoded(memo, charset) << QStringLiteral("memo.txt")
            << QStringList{QStringLiteral("山田太郎"), QStringLiteral("仕様変更"), QStringLiteral("1番目")}
            << QStringList{QStringLiteral("担当：山田太郎"), QStringLiteral("文書管理システムの仕様変更について"), QStringLiteral("①番目の議題は予算")}
            << QList<int>{1, 1, 1}
            << QStringList{QStringLiteral("鈴木"), QStringLiteral("仕様書")} << false;
    }
    // The sentence given here does not contain MS Mincho, so a hit for it could only come from RTF
    // markup taken for text.
    QTest::newRow("rtf")
        << ContentFiles::rtf(QStringLiteral("請求書の発行手順と支払期限")) << QStringLiteral("手順.rtf")
        << QStringList{QStringLiteral("請求書"), QStringLiteral("支払期限")}
        << QStringList{QStringLiteral("請求書の発行手順と支払期限"), QStringLiteral("請求書の発行手順と支払期限")}
        << QList<int>{1, 1}
        << QStringList{QStringLiteral("領収書"), QStringLiteral("MS Mincho")} << false;
    // The string passed in has no &東, yet the shown line ends with it: that tail comes from the
    // HTML builder and must read as one line with the sentence.
    QTest::newRow("html in Shift_JIS")
        << ContentFiles::html(QStringLiteral("見積書を送付します")) << QStringLiteral("送付.html")
        << QStringList{QStringLiteral("見積書"), QStringLiteral("&東")}
        << QStringList{QStringLiteral("見積書を送付します&東"), QStringLiteral("見積書を送付します&東")}
        << QList<int>{1, 1}
        << QStringList{QStringLiteral("スクリプト"), QStringLiteral("color")} << false;
    QTest::newRow("image, by OCR")
        << ContentFiles::png(QStringLiteral("会議資料の写真")) << QStringLiteral("写真.png")
        << QStringList{QStringLiteral("会議資料")}
        << QStringList{QStringLiteral("会議資料")}
        << QList<int>{1}
        << QStringList{QStringLiteral("報告書")} << true;
}

// Runs one file through extraction, then puts each query to search and to snippets. Exactly one
// hit is demanded, which rules out the neighbour document as well as a duplicate entry.
void TestContentSearch::findsFilesByWordsInside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QStringList, finding);
    QFETCH(QStringList, shownLines);
    QFETCH(QList<int>, pages);
    QFETCH(QStringList, notFinding);
    QFETCH(bool, needsOcr);
    // Asked before a database is built, so a row that cannot run costs little. QSKIP leaves only
    // the current row; the rows without OCR still run.
    if (needsOcr && !ContentExtraction::ocrAvailable())
        QSKIP("Tesseract with Japanese is not installed");

    TestDatabase db;
    Connection &connection = db.check();
    QVERIFY(ContentIndex::available(connection));
    // A neighbour that says none of the words, so a search cannot pass by finding everything.
    const int other = storeDocument(connection, ContentFiles::encoded(QStringLiteral("関係のない別の文書です"), "UTF-8"), QStringLiteral("other.txt"));
    const int id = storeDocument(connection, bytes, fileName);
    QCOMPARE(ContentIndex::extractDocument(connection, other), State::Text);
    QString reason;
    ContentIndex::extractDocument(connection, id);
    // The state is read back from the index instead of taken from the return value, because this
    // call also delivers the reason, which then serves as the failure message.
    QVERIFY2(ContentIndex::state(connection, id, &reason) == State::Text, qPrintable(reason));

    for (int i = 0; i < finding.size(); ++i) {
        const ContentQueries::Found found = ContentQueries::search(connection, finding.at(i));
        QCOMPARE(found.hits.size(), 1);
        QCOMPARE(found.hits.at(0).id, id);
        const auto snippets = ContentQueries::snippets(connection, id, finding.at(i));
        QVERIFY2(!snippets.isEmpty(), qPrintable(finding.at(i)));
        const ContentQueries::Snippet &first = snippets.at(0);
        // Compared in the normalised form: PDF fonts may map a kanji to its
        // radical's code (⼤ for 大), which NFKC brings back.
        QVERIFY2(ContentText::normalized(first.line, false).contains(ContentText::normalized(shownLines.at(i), false)),
                 qPrintable(first.line + QStringLiteral(" / ") + shownLines.at(i)));
        QCOMPARE(first.page, pages.at(i));
        // The highlighted part is the word in the text's own form.
        const QString marked = first.line.mid(first.start, first.length);
        // With several words in the query, the first snippet must mark the first of them: for 東京
        // 報告書 the marked part is 東京. Both sides are normalised, as the text may have ＡＢＣ where the
        // query word is abc.
        QCOMPARE(ContentText::normalized(marked, false), ContentText::queryWords(finding.at(i), false).at(0));
    }
    // These queries must find nothing at all, so the neighbour document is covered here too.
    for (const QString &word : notFinding) {
        const ContentQueries::Found found = ContentQueries::search(connection, word);
        QVERIFY2(found.hits.isEmpty(), qPrintable(word));
    }
}

void TestContentSearch::normalisationMatchesWidthsAndOptionallyKana_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("foldKana");
    QTest::addColumn<bool>("found");

    QTest::newRow("full-width letters, half-width query") << QStringLiteral("ＦｉｒｅＢｉｒｄ設定") << QStringLiteral("firebird") << false << true;
    // Half-width kana write the voiced mark as a character of its own: the text has 8 characters,
    // the query 6. Only after NFKC has composed them are the two equal.
    QTest::newRow("half-width kana, full-width query") << QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ") << QStringLiteral("データベース") << false << true;
    QTest::newRow("full-width digits") << QStringLiteral("令和６年度") << QStringLiteral("6年度") << false << true;
    // This row and the next differ only in foldKana: hiragana and katakana are separate by default
    // and meet only when the option is set.
    QTest::newRow("hiragana text, katakana query, kana kept apart") << QStringLiteral("ひらがなの文") << QStringLiteral("ヒラガナ") << false << false;
    QTest::newRow("hiragana text, katakana query, kana folded") << QStringLiteral("ひらがなの文") << QStringLiteral("ヒラガナ") << true << true;
    // A single character forms no pair, so this query cannot be answered from pairs of characters
    // as longer words can.
    QTest::newRow("one character") << QStringLiteral("春の日") << QStringLiteral("春") << false << true;
    QTest::newRow("one character absent") << QStringLiteral("春の日") << QStringLiteral("夏") << false << false;
    // Folding goes from one kana script to the other but keeps the voiced mark, so カ and ガ stay
    // different even with foldKana set.
    QTest::newRow("dakuten differs") << QStringLiteral("カード") << QStringLiteral("ガード") << true << false;
}

void TestContentSearch::normalisationMatchesWidthsAndOptionallyKana()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, foldKana);
    QFETCH(bool, found);
    TestDatabase db;
    Connection &connection = db.check();
    const int id = storeDocument(connection, text.toUtf8(), QStringLiteral("a.txt"));
    storeDocument(connection, QByteArray("unrelated words"), QStringLiteral("b.txt"));
    // Writes the text straight into the index as if it had been extracted, so the result depends
    // on normalisation alone and not on how the file was read.
    ContentIndex::store(connection, {{id, State::Text, text, {}}});
    ContentQueries::Options options;
    options.foldKana = foldKana;
    const auto result = ContentQueries::search(connection, query, options);
    QCOMPARE(!result.hits.isEmpty(), found);
    if (found)
        QCOMPARE(result.hits.at(0).id, id);
}

void TestContentSearch::lineEndsJoinJapaneseOnly_data()
{
    // The rule behind the rows: a line or page break between two Japanese characters disappears,
    // together with the indent after it, while a break next to a Latin letter becomes one blank.
    // Each row gives the normalised text as well as a query, so a failure shows whether
    // normalising or searching went wrong.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    // clang-format off
    QTest::newRow("kanji, kana") << QStringLiteral("非常\nに強力な道具") << QStringLiteral("非常に強力な道具") << QStringLiteral("非常に強力") << true;
    QTest::newRow("kana, kanji") << QStringLiteral("これは\n非常に") << QStringLiteral("これは非常に") << QStringLiteral("は非常") << true;
    // The break and both full-width blanks go: 9 characters in the text become 6.
    QTest::newRow("katakana, indented") << QStringLiteral("データ\n　　ベース") << QStringLiteral("データベース") << QStringLiteral("データベース") << true;
    // Full-width digits join across the break like kanji and kana, although they come out as
    // half-width digits.
    QTest::newRow("full-width digits") << QStringLiteral("第１２\n３４号") << QStringLiteral("第1234号") << QStringLiteral("1234号") << true;
    QTest::newRow("CR LF") << QStringLiteral("予算\r\n会議の件") << QStringLiteral("予算会議の件") << QStringLiteral("予算会議") << true;
    QTest::newRow("page break") << QStringLiteral("報告\f書の続き") << QStringLiteral("報告書の続き") << QStringLiteral("報告書") << true;
    QTest::newRow("query broken too") << QStringLiteral("予算会議") << QStringLiteral("予算会議") << QStringLiteral("予算\r\n会議") << true;
    QTest::newRow("Latin, Latin") << QStringLiteral("open\nsource") << QStringLiteral("open source") << QStringLiteral("opensource") << false;
    // The line end leaves two separate words, which may be asked for in either order; run together
    // as opensource, in the row above, they must not match.
    QTest::newRow("Latin, Latin as words") << QStringLiteral("open\r\nsource") << QStringLiteral("open source") << QStringLiteral("source open") << true;
    QTest::newRow("kanji, Latin") << QStringLiteral("東京\nTokyo") << QStringLiteral("東京 tokyo") << QStringLiteral("東京tokyo") << false;
    // A blank alone is no line end and is kept, so 京 and 大 do not become neighbours. Dropping
    // blanks between Japanese characters in general would produce this false hit.
    QTest::newRow("blank, no line end") << QStringLiteral("東京　大阪") << QStringLiteral("東京 大阪") << QStringLiteral("京大") << false;
    // clang-format on
}

void TestContentSearch::lineEndsJoinJapaneseOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QFETCH(QString, query);
    QFETCH(bool, found);
    // Checked first and without a database, since the searches below rest on this form of the
    // text.
    QCOMPARE(ContentText::normalized(text, false), normalized);
    TestDatabase db;
    Connection &connection = db.check();
    const int id = storeDocument(connection, text.toUtf8(), QStringLiteral("a.txt"));
    const int other = storeDocument(connection, QByteArray("x"), QStringLiteral("b.txt"));
    ContentIndex::store(connection,
                        {{id, State::Text, text, {}}, {other, State::Text, QStringLiteral("関係のない文"), {}}});
    const auto result = ContentQueries::search(connection, query);
    QCOMPARE(result.hits.size(), found ? 1 : 0);
    if (!found)
        return;
    QCOMPARE(result.hits.at(0).id, id);
    // The snippet shows the document's own lines, the match across them.
    const auto snippets = ContentQueries::snippets(connection, id, query);
    QVERIFY(!snippets.isEmpty());
    const ContentQueries::Snippet &first = snippets.at(0);
    // (A CR is shown as a blank.)
    QVERIFY2(
        QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')).contains(first.line.mid(first.start, first.length)),
        qPrintable(first.line));
    // A word that is not in the text as written can only have matched across the break, so the
    // snippet must contain the line end: 非常に強力 is stored as 非常, line end, に強力. Words that the text
    // holds in one piece, such as open and source, are passed over, and a single character cannot
    // span two lines.
    for (const QString &word : ContentText::queryWords(query, false)) {
        if (word.size() > 1 && text.contains(QLatin1Char('\n')) && !text.contains(word))
            QVERIFY2(first.line.contains(QLatin1Char('\n')), qPrintable(first.line));
    }
}

// Three documents are indexed, two with text and one as failed. One of the two and the failed one
// are then deleted, so the hit total must fall from 2 to 1 and the failed count from 1 to 0.
void TestContentSearch::documentDeletedElsewhereLeavesResultsAndCounts()
{
    TestDatabase db;
    Connection &connection = db.check();
    const int gone = storeDocument(connection, QByteArray("x"), QStringLiteral("a.txt"));
    const int kept = storeDocument(connection, QByteArray("x"), QStringLiteral("b.txt"));
    const int failed = storeDocument(connection, QByteArray("x"), QStringLiteral("c.txt"));
    ContentIndex::store(connection, {{gone, State::Text, QStringLiteral("稟議書の控え"), {}},
                                     {kept, State::Text, QStringLiteral("稟議書の原本"), {}},
                                     {failed, State::Failed, QString(), QStringLiteral("broken")}});
    QCOMPARE(ContentQueries::search(connection, QStringLiteral("稟議書")).total, 2);
    QCOMPARE(ContentIndex::pending(connection).failed, 1);

    // Another workstation deletes two documents with a statement of its own.
    Connection second(QStringLiteral("SECOND"));
    // The parameters are copied before open, so the second connection reaches the same database.
    // The deletion is plain SQL and runs none of the ContentIndex code, so the index may not count
    // on being told about it.
    second.params() = connection.params();
    second.open();
    FirebirdClient::executeChange(
        second, QStringLiteral("delete from DOCUMENTS where ID in (%1, %2)").arg(gone).arg(failed), {});
    second.close();

    // The first pass looks at the index with the deleted document's entries not yet merged, the
    // second after compact. The answers must be the same in both.
    for (int merged = 0; merged < 2; ++merged) {
        const auto found = ContentQueries::search(connection, QStringLiteral("稟議書"));
        QCOMPARE(found.total, 1);
        QCOMPARE(found.hits.at(0).id, kept);
        QCOMPARE(ContentQueries::search(connection, QStringLiteral("控え")).total, 0);
        QCOMPARE(ContentIndex::pending(connection).failed, 0);
        QCOMPARE(ContentIndex::counts(connection).text, 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENT_CONTENT where ID = %1").arg(gone)).toInt(), 0);
        const ContentIndex::Strays strays = ContentIndex::strays(connection);
        QVERIFY(!strays.any());
        // The merge drops its entries altogether.
        ContentIndex::compact(connection);
    }
    // Asked only after both compact calls, when the merge must have used up the rows kept under
    // this key.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from CONTENT_POSTINGS where GRAM = -1")).toInt(), 0);
}

void TestContentSearch::textBlockIsSearchedToo()
{
    TestDatabase db;
    Connection &connection = db.check();
    const int id = storeDocument(connection, QByteArray("\x00\x01\x02\x03binary", 10), QStringLiteral("x.bin"),
                                 QStringLiteral("手書きの補足\r\n倉庫の棚卸し"));
    // NoText is the verdict on the file's bytes only. The document's text block is indexed all the
    // same, which the search below depends on.
    QCOMPARE(ContentIndex::extractDocument(connection, id), State::NoText);
    const auto found = ContentQueries::search(connection, QStringLiteral("棚卸し"));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).id, id);
    const auto snippets = ContentQueries::snippets(connection, id, QStringLiteral("棚卸し"));
    QCOMPARE(snippets.size(), 1);
    QVERIFY(snippets.at(0).inTextBlock);
    // The block's two lines are parted by CR LF, and the snippet has only the matching line,
    // without the line end.
    QCOMPARE(snippets.at(0).line, QStringLiteral("倉庫の棚卸し"));

    // A changed text block is found once indexed again, and the old words
    // no longer: the document's entries of the earlier batch do not count.
    ContentIndex::compact(connection);
    // A direct update leaves the index as it was, so the new words are not found until reindex has
    // run. The compact before it has already merged the old entries, so reindex has to override
    // merged entries and not just waiting ones.
    db.exec(QStringLiteral("update DOCUMENTS set TEXT_FILE = '年末の監査' where ID = %1").arg(id));
    QVERIFY(ContentQueries::search(connection, QStringLiteral("監査")).hits.isEmpty());
    ContentIndex::reindex(connection, id);
    QCOMPARE(ContentQueries::search(connection, QStringLiteral("監査")).hits.size(), 1);
    QVERIFY(ContentQueries::search(connection, QStringLiteral("棚卸し")).hits.isEmpty());
    // Merging again must keep the newer entries and not bring the old words back.
    ContentIndex::compact(connection);
    QCOMPARE(ContentQueries::search(connection, QStringLiteral("監査")).hits.size(), 1);
    QVERIFY(ContentQueries::search(connection, QStringLiteral("棚卸し")).hits.isEmpty());
}

void TestContentSearch::severalWordsMustAllOccurAsPhrases()
{
    TestDatabase db;
    Connection &connection = db.check();
    // b has every pair of 東京都 (東京, 京都) but not the phrase.
    const int a = storeDocument(connection, QByteArray("x"), QStringLiteral("a.txt"));
    const int b = storeDocument(connection, QByteArray("x"), QStringLiteral("b.txt"));
    const int c = storeDocument(connection, QByteArray("x"), QStringLiteral("c.txt"));
    ContentIndex::store(connection, {{a, State::Text, QStringLiteral("東京都の議会と予算"), {}},
                                     {b, State::Text, QStringLiteral("東京の京都予算"), {}},
                                     {c, State::Text, QStringLiteral("東京都の天気"), {}}});
    // Indexed, not read as waiting texts: the pairs find the candidates.
    ContentIndex::compact(connection);
    // The full-width blank separates the words. Documents a and b contain all the pairs asked for,
    // 東京, 京都 and 予算, which makes 2 candidates; c lacks 予算. Positions then decide: in a, 京都 starts
    // at 1, directly after 東京 at 0, but in b it starts at 3, so b is dropped.
    const auto both = ContentQueries::search(connection, QStringLiteral("東京都　予算"));
    QCOMPARE(both.hits.size(), 1);
    QCOMPARE(both.hits.at(0).id, a);
    QCOMPARE(both.candidates, 2);
    const auto one = ContentQueries::search(connection, QStringLiteral("東京都"));
    QCOMPARE(one.hits.size(), 2);
}

void TestContentSearch::bestFirstThenNewest()
{
    TestDatabase db;
    Connection &connection = db.check();
    const int once = storeDocument(connection, QByteArray("x"), QStringLiteral("1.txt"));
    const int thrice = storeDocument(connection, QByteArray("x"), QStringLiteral("2.txt"));
    const int onceNewer = storeDocument(connection, QByteArray("x"), QStringLiteral("3.txt"));
    // Makes the first document clearly the older of the two that have the word once. The date is
    // changed before the texts are indexed, since posting batches carry document dates of their
    // own.
    db.exec(QStringLiteral("update DOCUMENTS set REGISTERED_DATE = '2020-01-01' where ID = %1").arg(once));
    ContentIndex::store(connection, {{once, State::Text, QStringLiteral("契約の話"), {}},
                                     {thrice, State::Text, QStringLiteral("契約、契約、また契約"), {}},
                                     {onceNewer, State::Text, QStringLiteral("新しい契約"), {}}});
    const auto found = ContentQueries::search(connection, QStringLiteral("契約"));
    QCOMPARE(found.hits.size(), 3);
    // The number of occurrences comes first, 3 against 1. The two documents with one occurrence
    // each are then ordered by date, the newer first.
    QCOMPARE(found.hits.at(0).id, thrice);
    QCOMPARE(found.hits.at(1).id, onceNewer);
    QCOMPARE(found.hits.at(2).id, once);
    // The grid's statement gives the rows in that order, a document gone
    // meanwhile left out.
    db.exec(QStringLiteral("delete from DOCUMENTS where ID = %1").arg(onceNewer));
    ClientDataSet grid;
    grid.connectionParams() = connection.params();
    // The order comes from the CONTENT_RANK column of the result statement, so the grid has to be
    // indexed on it to show the ranking.
    grid.setIndexFieldName(QStringLiteral("CONTENT_RANK"));
    SearchQueries::openSearch(grid, ContentQueries::resultStatement(found.hits));
    QCOMPARE(grid.recordCount(), 2);
    QCOMPARE(grid.value(0, QStringLiteral("ID")).toInt(), thrice);
    QCOMPARE(grid.value(0, QStringLiteral("FILE_NAME")).toString(), QStringLiteral("2.txt"));
    QCOMPARE(grid.value(1, QStringLiteral("ID")).toInt(), once);
    QCOMPARE(grid.value(1, QStringLiteral("REGISTERED_DATE")).toDate(), QDate(2020, 1, 1));
    // An empty hit list must still give a statement that can be opened, with no rows, so the
    // caller needs no special case.
    SearchQueries::openSearch(grid, ContentQueries::resultStatement({}));
    QVERIFY(grid.isEmpty());
}

void TestContentSearch::olderDatabaseHasNoContentSearch()
{
    TestDatabase db;
    // Takes away what content search keeps in the database. The triggers go first, because
    // Firebird refuses to drop a table that a trigger elsewhere still refers to.
    db.exec(QStringLiteral("drop trigger DOCUMENTS_CONTENT_AI"));
    db.exec(QStringLiteral("drop trigger DOCUMENTS_CONTENT_AD"));
    db.exec(QStringLiteral("drop table CONTENT_POSTINGS"));
    db.exec(QStringLiteral("drop table DOCUMENT_CONTENT"));
    QVERIFY(!ContentIndex::available(db.check()));
}

void TestContentSearch::postingsRoundTrip()
{
    // Document 7 has one pair 10,000 times: its positions go on over rows.
    const QString repeated = QString(QStringLiteral("東京")).repeated(10000);
    // The gaps between the ids range from 4 to nearly two million, so small and large steps both
    // pass through the encoding. 𠮷 takes two UTF-16 units but must count as one character.
    const QList<QPair<int, QString>> texts{{3, QStringLiteral("東京と京都")}, {7, repeated}, {300, QStringLiteral("京都の東京")},
                                           {2000000, QStringLiteral("𠮷野家 東京")}};
    ContentPostings::BatchBuilder builder;
    for (const auto &[id, text] : texts)
        builder.add(id, ContentText::normalized(text, false), QDate(2024, 4, 1).addDays(id % 7));
    // The lists outlive the row loop, since a long list is spread over several rows and each
    // decode call has to continue the list the earlier ones began.
    std::map<qint64, ContentPostings::List> lists;
    int tokyoRows = 0;
    for (const auto &row : builder.finish()) {
        QVERIFY(row.bytes.size() <= size_t(ContentPostings::kRowBytes));
        const QByteArray bytes(row.bytes.data(), qsizetype(row.bytes.size()));
        // A negative key marks a row that holds one list about the batch itself, without
        // positions. Other rows can pack several grams and have to be taken apart with
        // forEachGram.
        if (row.gram < 0) {
            ContentPostings::decode(bytes, false, lists[row.gram]);
            continue;
        }
        ContentPostings::forEachGram(row.gram, bytes, [&lists](qint64 gram, QByteArrayView entries) {
            ContentPostings::decode(entries, ContentPostings::isPair(gram), lists[gram]);
            return true;
        });
        tokyoRows += row.gram == ContentPostings::pairKey(U'東', U'京');
    }
    // Makes sure the long list really was split; with a single row the continuation would go
    // untested.
    QVERIFY(tokyoRows > 1);
    const ContentPostings::List &tokyo = lists[ContentPostings::pairKey(U'東', U'京')];
    QCOMPARE(tokyo.ids, (std::vector<int>{3, 7, 300, 2000000}));
    QCOMPARE(tokyo.counts, (std::vector<int>{1, 10000, 1, 1}));
    // Document 3 has the pair at 0. Document 7 has it at 0, 2, 4 and so on up to 19998. In
    // document 300 it follows 京都の and so starts at 3.
    std::vector<int> expected{0};
    for (int i = 0; i < 10000; ++i)
        expected.push_back(2 * i);
    expected.push_back(3);
    expected.push_back(4); // after 𠮷 (one character), 野, 家 and the blank
    QCOMPARE(tokyo.positions, expected);
    // The positions of document i run from offsets[i] up to, but not including, offsets[i + 1], so
    // there is one offset more than ids. Document 7 has 1 to 10001, its 10,000 positions in one
    // piece although they came from several rows.
    QCOMPARE(tokyo.offsets, (std::vector<int>{0, 1, 10001, 10002, 10003}));
    // Single characters: counts only.
    const ContentPostings::List &east = lists[qint64(U'東')];
    QCOMPARE(east.ids, (std::vector<int>{3, 7, 300, 2000000}));
    QCOMPARE(east.counts, (std::vector<int>{1, 10000, 1, 1}));
    QVERIFY(east.positions.empty());
    QCOMPARE(lists[qint64(U'𠮷')].ids, std::vector<int>{2000000});
    // The batch lists its documents, and their dates.
    QCOMPARE(lists[ContentPostings::kBatchDocuments].ids, (std::vector<int>{3, 7, 300, 2000000}));
    // In this list the counts field does not count anything: it holds the document's date as a day
    // number, which dateOfDay turns back.
    const ContentPostings::List &dates = lists[ContentPostings::kDocumentDates];
    QCOMPARE(dates.ids, (std::vector<int>{3, 7, 300, 2000000}));
    for (size_t i = 0; i < dates.ids.size(); ++i)
        QCOMPARE(ContentPostings::dateOfDay(dates.counts[i]), QDate(2024, 4, 1).addDays(dates.ids[i] % 7));
    // Kana variants united: positions of both, in order.
    ContentPostings::List a, b;
    a.ids = {1, 5};
    a.counts = {2, 1};
    a.offsets = {0, 2, 3};
    a.positions = {4, 9, 0};
    b.ids = {1, 6};
    b.counts = {1, 1};
    b.offsets = {0, 1, 2};
    b.positions = {6, 2};
    // Document 1 is in both lists: its positions 4, 9 and 6 must be merged to 4, 6, 9 and its
    // counts added, 2 + 1 = 3. Documents 5 and 6 are in one list each and pass through unchanged.
    const ContentPostings::List united = ContentPostings::unite(a, b);
    QCOMPARE(united.ids, (std::vector<int>{1, 5, 6}));
    QCOMPARE(united.counts, (std::vector<int>{3, 1, 1}));
    QCOMPARE(united.positions, (std::vector<int>{4, 6, 9, 0, 2}));
}

// The class has Q_OBJECT and is defined in a .cpp, so its moc output must be included below, after
// the class definition.
QTEST_MAIN(TestContentSearch)
#include "TestContentSearch.moc"
