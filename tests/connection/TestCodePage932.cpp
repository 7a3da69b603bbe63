/*
 * Checks that text sent to a code page 932 or UTF8 database comes back as
 * TextCodec::sameMeaningForms() foretells, or is refused with a DatabaseError. One test stores
 * fixed titles in every OlderDatabase variant, one runs 20000 random texts through TextCodec
 * alone, and one sends random texts through real databases. storeTitle() does the storing and
 * reading for the database tests, while pick() draws the random texts from the character pools.
 * Fixed seeds give the same texts on each run.
 */
#include "OlderDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "connection/TextCodec.h"
#include "core/AppError.h"
#include "data/notes/NoteQueries.h"

#include <QRandomGenerator>
#include <QTest>

using Variant = OlderDatabase::Variant;

// Needed for a TextCodec::Kind column in the test data; OlderDatabase.h does the same for Variant.
Q_DECLARE_METATYPE(TextCodec::Kind)

// No character changes silently: what is stored reads back as the field
// showed it, or the action stops naming the field and the character.
class TestCodePage932 : public QObject
{
    Q_OBJECT

private slots:
    void storedAsShownOrRefused_data();
    void storedAsShownOrRefused();
    void randomTextsThroughTheConversion_data();
    void randomTextsThroughTheConversion();
    void randomTextsThroughTheDatabase_data();
    void randomTextsThroughTheDatabase();
};

namespace {

// Stands for a refusal both in the expected column and in what storeTitle() returns, so no test
// title may be this word itself.
const QString kRefused = QStringLiteral("refused");

// The title read back from the note stored with it, or the refusal.
QString storeTitle(OlderDatabase &db, const QString &title, QString *message = nullptr)
{
    Connection &connection = db.connection();
    // Clears the note the database came with and any from an earlier call, so the select below
    // finds only the new title.
    FirebirdClient::executeChange(connection, QStringLiteral("delete from MEMO"), {});
    try {
        NoteQueries::insertNote(connection, title, QStringLiteral("x"), QStringLiteral("tanaka"));
    } catch (const DatabaseError &error) {
        if (message)
            *message = error.text();
        return kRefused;
    }
    // A missing row would read as an empty string here, get the "(no end mark)" text below and
    // fail the comparison.
    QString stored = FirebirdClient::fetchAll(connection, QStringLiteral("select TITLE from MEMO"), {})
                         .rows.value(0)
                         .value(0)
                         .toString();
    // The note queries end every title with a full-width blank.
    if (stored.endsWith(QChar(0x3000)))
        stored.chop(1);
    else
        stored += QStringLiteral("(no end mark)");
    return stored;
}

// Draws with repetition. length counts pool entries, not UTF-16 units: an emoji is one entry but
// two QChars.
QString pick(QRandomGenerator &random, const QList<QString> &pool, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += pool.at(random.bounded(int(pool.size())));
    return text;
}

// Characters every code page 932 database keeps, and the ones it reads
// back as others or cannot hold.
const QList<QString> &keptPool()
{
    // Every entry must exist in code page 932, since the random tests treat a refusal of a text
    // made from these as a failure.
    static const QList<QString> pool = {
        QStringLiteral("a"),  QStringLiteral("Z"),  QStringLiteral("5"),  QStringLiteral(" "),  QStringLiteral("\\"),
        QStringLiteral("~"),  QStringLiteral("ｱ"),  QStringLiteral("ﾂ"),  QStringLiteral("あ"), QStringLiteral("漢"),
        QStringLiteral("①"),  QStringLiteral("㈱"), QStringLiteral("ⅰ"),  QStringLiteral("髙"), QStringLiteral("纊"),
        QStringLiteral("～"), QStringLiteral("－"), QStringLiteral("―"),  QStringLiteral("∥"),  QStringLiteral("￥"),
        QStringLiteral("￣"), QStringLiteral("￠"), QStringLiteral("￡"), QStringLiteral("￢"), QStringLiteral("№")};
    return pool;
}
const QList<QString> &oneWayPool()
{
    // Each of these shares its code page 932 bytes with a twin and is read back as that twin:
    // U+00A5 returns as U+FFE5, U+301C as U+FF5E. A UTF8 database keeps them as typed.
    static const QList<QString> pool = {QStringLiteral("\u00A5"), QStringLiteral("\u203E"), QStringLiteral("\u301C"),
                                        QStringLiteral("\u2212"), QStringLiteral("\u2014"), QStringLiteral("\u2016"),
                                        QStringLiteral("\u00A2"), QStringLiteral("\u00A3"), QStringLiteral("\u00AC")};
    return pool;
}
const QList<QString> &unstorablePool()
{
    // The surrogates are built from QChar because a lone one is not a valid character in a
    // literal. Only one entry goes into a text, as U+D800 followed by U+DC00 would form a valid
    // pair.
    static const QList<QString> pool = {
        QString(QChar(0xE000)),       QString(QChar(0xE757)),   QString(QChar(0xD800)),
        QString(QChar(0xDC00)),       QString(QChar(0xFEFF)),   QStringLiteral("\U000E0041"),
        QStringLiteral("\U0001F600"), QStringLiteral("\u00E9"), QStringLiteral("\U000F0000")};
    return pool;
}

} // namespace

// Each of the fifteen cases runs on all three variants, 45 rows in all. SJIS_0208 and NONE share
// the cp932 expectation because both hold code page 932 bytes.
void TestCodePage932::storedAsShownOrRefused_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("readBack"); // kRefused: refused
    QTest::addColumn<QString>("named");    // what the refusal names
    // clang-format off
    const struct { const char *name; QString typed; QString cp932; QString utf8; QString named; } rows[] = {
        {"yen sign", QStringLiteral("\u00A5100"), QStringLiteral("\uFFE5100"), QStringLiteral("\u00A5100"), {}},
        {"overline", QStringLiteral("a\u203E"), QStringLiteral("a\uFFE3"), QStringLiteral("a\u203E"), {}},
        {"wave dash", QStringLiteral("1\u301C2"), QStringLiteral("1\uFF5E2"), QStringLiteral("1\u301C2"), {}},
        {"minus, em dash, double bar", QStringLiteral("\u2212\u2014\u2016"), QStringLiteral("\uFF0D\u2015\u2225"), QStringLiteral("\u2212\u2014\u2016"), {}},
        {"cent, pound, not", QStringLiteral("\u00A2\u00A3\u00AC"), QStringLiteral("\uFFE0\uFFE1\uFFE2"), QStringLiteral("\u00A2\u00A3\u00AC"), {}},
        {"NEC and IBM rows", QStringLiteral("①㈱ⅰ髙"), QStringLiteral("①㈱ⅰ髙"), QStringLiteral("①㈱ⅰ髙"), {}},
        {"backslash and tilde", QStringLiteral("C:\\a~b"), QStringLiteral("C:\\a~b"), QStringLiteral("C:\\a~b"), {}},
        {"private use area", QStringLiteral("x\uE000"), kRefused, QStringLiteral("x\uE000"), QStringLiteral("U+E000")},
        {"lone high surrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), kRefused, kRefused, QStringLiteral("U+D800")},
        {"lone low surrogate", QString(QChar(0xDC01)), kRefused, kRefused, QStringLiteral("U+DC01")},
        {"byte-order mark first", QStringLiteral("\uFEFF報告"), kRefused, QStringLiteral("\uFEFF報告"), QStringLiteral("U+FEFF")},
        {"byte-order mark inside", QStringLiteral("報\uFEFF告"), kRefused, QStringLiteral("報\uFEFF告"), QStringLiteral("U+FEFF")},
        {"tag character", QStringLiteral("a\U000E0041"), kRefused, QStringLiteral("a\U000E0041"), QStringLiteral("U+E0041")},
        {"emoji", QStringLiteral("a\U0001F600"), kRefused, QStringLiteral("a\U0001F600"), QStringLiteral("\U0001F600")},
        {"e acute after a one-way character", QStringLiteral("\u00A5\u00E9"), kRefused, QStringLiteral("\u00A5\u00E9"), QStringLiteral("\u00E9")},
    };
    // clang-format on
    for (const auto &row : rows) {
        QTest::addRow("%s, SJIS_0208", row.name) << Variant::ShiftJis << row.typed << row.cp932 << row.named;
        QTest::addRow("%s, NONE", row.name) << Variant::None << row.typed << row.cp932 << row.named;
        // UTF8 refuses only the lone surrogates. In other rows named may be filled although the
        // text is stored; the test looks at it only after a refusal.
        QTest::addRow("%s, UTF8", row.name) << Variant::Utf8Schema << row.typed << row.utf8 << row.named;
    }
}

void TestCodePage932::storedAsShownOrRefused()
{
    QFETCH(Variant, variant);
    QFETCH(QString, typed);
    QFETCH(QString, readBack);
    QFETCH(QString, named);
    OlderDatabase db(variant);
    // What a title field shows once it is left is what is stored.
    const QString shown = db.connection().codec().sameMeaningForms(typed);
    // Filled by storeTitle() only when the title is refused.
    QString message;
    QCOMPARE(storeTitle(db, typed, &message), readBack);
    if (readBack == kRefused) {
        // The message must name the field by its Japanese label, not by the column name TITLE.
        QVERIFY2(message.contains(QStringLiteral("「タイトル」")), qPrintable(message));
        // Characters that cannot be seen are named by code, such as U+FEFF, and visible ones by
        // themselves, such as é. In the last case ¥ comes first but é must be named, since ¥ can
        // be stored in its other form.
        QVERIFY2(message.contains(QStringLiteral("「%1」").arg(named)), qPrintable(message));
        // storeTitle() emptied MEMO beforehand, so a count of 0 proves that the refused note left
        // nothing behind.
        QCOMPARE(FirebirdClient::fetchAll(db.connection(), QStringLiteral("select count(*) from MEMO"), {})
                     .rows.value(0)
                     .value(0)
                     .toInt(),
                 0);
    } else {
        // For a typed U+00A5 followed by 100, SJIS_0208 and NONE must both show and store U+FFE5
        // and 100, so the user sees the change before saving.
        QCOMPARE(readBack, shown);
    }
}

void TestCodePage932::randomTextsThroughTheConversion_data()
{
    QTest::addColumn<TextCodec::Kind>("kind");
    // SJIS_0208 and NONE databases have codecs of different kinds, but the same rules are expected
    // of both.
    QTest::newRow("SJIS_0208") << TextCodec::Kind::ShiftJis;
    QTest::newRow("NONE") << TextCodec::Kind::Cp932;
}

void TestCodePage932::randomTextsThroughTheConversion()
{
    QFETCH(TextCodec::Kind, kind);
    const TextCodec codec(kind);
    // A fixed seed lets a failing text be met again on the next run.
    QRandomGenerator random(932);
    int stored = 0;
    int refused = 0;
    for (int n = 0; n < 20000; ++n) {
        // Most texts hold only storable characters, some a one-way one,
        // some one that cannot be held.
        const int mix = random.bounded(4);
        QString text = pick(random, keptPool(), 1 + random.bounded(6));
        // mix is 0 to 3 with equal chance: 0 keeps the text as drawn, 1 and 2 add one or two
        // one-way characters, and 3 adds an unstorable one as well. The upper limit of size + 1
        // lets the insertion fall at the very end.
        if (mix >= 1)
            text.insert(random.bounded(int(text.size()) + 1), pick(random, oneWayPool(), 1 + random.bounded(2)));
        const bool bad = mix == 3;
        QString badCharacter;
        if (bad) {
            badCharacter = pick(random, unstorablePool(), 1);
            text.insert(random.bounded(int(text.size()) + 1), badCharacter);
        }
        try {
            const QByteArray bytes = codec.encode(text, QStringLiteral("KEY_WORD"));
            // Reached only when encode() accepted the text, so a text with an unstorable character
            // must never get here.
            QVERIFY2(!bad, qPrintable(text));
            QCOMPARE(codec.decode(bytes), codec.sameMeaningForms(text));
            ++stored;
        } catch (const DatabaseError &error) {
            QVERIFY2(bad, qPrintable(text + QLatin1Char(' ') + error.text()));
            // encode() and firstUnstorable() must agree: whatever one refuses, the other has to
            // find.
            QCOMPARE(codec.firstUnstorable(text).isEmpty(), false);
            // encode() was given the column name KEY_WORD, and the message must open with its
            // label キーワード.
            QVERIFY(error.text().startsWith(QStringLiteral("「キーワード」の「")));
            ++refused;
        }
    }
    // About 15000 texts should be stored and 5000 refused. These lower limits make sure that both
    // branches really ran and the loop did not pass by testing one side only.
    QVERIFY(stored > 10000);
    QVERIFY(refused > 3000);
}

void TestCodePage932::randomTextsThroughTheDatabase_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("SJIS_0208") << Variant::ShiftJis;
    QTest::newRow("NONE") << Variant::None;
}

// Uses storable and one-way characters only, so a refusal here makes the comparison fail.
void TestCodePage932::randomTextsThroughTheDatabase()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    // The variant's number shifts the seed, so the two databases get different texts: 8 for
    // ShiftJis, 9 for None.
    QRandomGenerator random(int(variant) + 7);
    for (int n = 0; n < 150; ++n) {
        QString text = pick(random, keptPool(), 1 + random.bounded(8));
        // At least one one-way character goes into each text. The longest text has 8 + 3
        // characters, which with the end mark is 24 bytes and well within VARCHAR(200).
        text.insert(random.bounded(int(text.size()) + 1), pick(random, oneWayPool(), 1 + random.bounded(3)));
        QCOMPARE(storeTitle(db, text), db.connection().codec().sameMeaningForms(text));
    }
}

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCodePage932)

#include "TestCodePage932.moc"
