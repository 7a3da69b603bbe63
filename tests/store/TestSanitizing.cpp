/*
 * Checks how characters from a fixed table are found and replaced: BadCharacters lists the hits in
 * a text, ChangeCharacters puts a fullwidth question mark in place of each, and
 * sanitizeFieldOnExit does this to a line edit along with a mapping that depends on the codec
 * kind. Two tests run once per row of the _data slot that shares their name. A third rebuilds the
 * table through iconv and compares it with the one in the program. The tests share no state, so
 * their order doesn't matter.
 */
#include "store/BadCharacterTable.h"
#include "store/Sanitizing.h"
#include "connection/TextCodec.h"
#include "dbwidgets/FieldSanitizing.h"

#include <QLineEdit>
#include <QTest>

#include <iconv.h>

// Lets addColumn and QFETCH carry the codec kind, which they pass around inside a QVariant.
Q_DECLARE_METATYPE(TextCodec::Kind)

class TestSanitizing : public QObject
{
    Q_OBJECT

private slots:
    void edgeCases_data();
    void edgeCases();
    void tableMatchesCodePage932();
    void leavingFieldSanitizes_data();
    void leavingFieldSanitizes();
};

void TestSanitizing::edgeCases_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("changed");

    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("ordinary text") << QStringLiteral("報告書2024.pdf") << QString()
                                   << QStringLiteral("報告書2024.pdf");
    QTest::newRow("small one, 2, small one")
        << QStringLiteral("\u21702\u2170") << QStringLiteral("\u2170\u2170") << QStringLiteral("？2？");
    QTest::newRow("because and not sign")
        << QStringLiteral("a\u2235b\uFFE2") << QStringLiteral("\u2235\uFFE2") << QStringLiteral("a？b？");
    QTest::newRow("circled one and square miri pass")
        << QStringLiteral("\u2460\u3349") << QString() << QStringLiteral("\u2460\u3349");
    // The two ideographs are canonically equivalent in Unicode, so this row fails if the text is
    // normalized before the table lookup.
    QTest::newRow("compatibility ideograph U+FA19 replaced, U+795E kept")
        << QStringLiteral("\uFA19\u795E") << QStringLiteral("\uFA19") << QStringLiteral("？\u795E");
    // The question mark already in the input isn't reported: bad holds one character although
    // changed shows two question marks.
    QTest::newRow("existing question mark stays")
        << QStringLiteral("？\u2160") << QStringLiteral("\u2160") << QStringLiteral("？？");
    QTest::newRow("latin I and ascii quotes pass")
        << QStringLiteral("I'\"") << QString() << QStringLiteral("I'\"");
    QTest::newRow("fullwidth apostrophe and quotation")
        << QStringLiteral("\uFF07\uFF02") << QStringLiteral("\uFF07\uFF02") << QStringLiteral("？？");
    // U+2000B is held as the two code units D840 DC0B, and neither half may be taken for a table
    // entry.
    QTest::newRow("surrogate pair never matches")
        << QStringLiteral("\U0002000B") << QString() << QStringLiteral("\U0002000B");
    QTest::newRow("repeated occurrences listed each time")
        << QStringLiteral("\u2116x\u2116") << QStringLiteral("\u2116\u2116") << QStringLiteral("？x？");
    QTest::newRow("last of the table") << QStringLiteral("\u9ED1") << QStringLiteral("\u9ED1")
                                       << QStringLiteral("？");
}

void TestSanitizing::edgeCases()
{
    QFETCH(QString, input);
    QFETCH(QString, bad);
    QFETCH(QString, changed);
    QCOMPARE(BadCharacters(input), bad);
    QCOMPARE(ChangeCharacters(input), changed);
    // Replacement is one code unit for one, so the length and the position of the other characters
    // stay as they were.
    QCOMPARE(ChangeCharacters(input).size(), input.size());
}

// The table is exactly what code page 932 maps 0xFA40..0xFC4B to, in code
// order, skipping the codes that are not characters.
void TestSanitizing::tableMatchesCodePage932()
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    QVERIFY(cd != iconv_t(-1));
    QString expected;
    for (int code = 0xFA40; code <= 0xFC4B; ++code) {
        // Lead byte first: 0xFA40 is passed to iconv as FA 40.
        char in[2] = {char(code >> 8), char(code & 0xFF)};
        char out[8] = {};
        char *inPtr = in;
        char *outPtr = out;
        size_t inLeft = 2;
        size_t outLeft = sizeof out;
        // Puts the converter back into its initial state, so that a code rejected in the previous
        // round can't affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
            continue;
        // iconv lowers outLeft by the bytes it wrote: one UTF-16 unit leaves 6 of the 8, and (8 -
        // 6) / 2 gives a length of 1.
        expected += QString::fromUtf16(reinterpret_cast<const char16_t *>(out),
                                       (sizeof out - outLeft) / 2);
    }
    iconv_close(cd);
    const QString table = QString::fromUtf16(kBadCharacterTable, kBadCharacterCount);
    // Lead bytes FA and FB take 188 trail bytes each (40 to 7E and 80 to FC) and FC adds the 12
    // from 40 to 4B: 188 + 188 + 12 = 388. This also catches an iconv whose code page 932 lacks
    // some of them.
    QCOMPARE(expected.size(), 388);
    QCOMPARE(table, expected);
    // Every character of the table is caught, and replaced.
    QCOMPARE(BadCharacters(table), table);
    QCOMPARE(ChangeCharacters(table), QString(388, QChar(0xFF1F)));
}

void TestSanitizing::leavingFieldSanitizes_data()
{
    QTest::addColumn<TextCodec::Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("ordinary, UTF8") << TextCodec::Kind::Utf8 << QStringLiteral("ordinary") << QStringLiteral("ordinary");
    QTest::newRow("Roman one, UTF8") << TextCodec::Kind::Utf8 << QStringLiteral("第\u2160章") << QStringLiteral("第？章");
    QTest::newRow("yen sign stays, UTF8") << TextCodec::Kind::Utf8 << QStringLiteral("\u00A5100") << QStringLiteral("\u00A5100");
    QTest::newRow("Roman one, SJIS") << TextCodec::Kind::ShiftJis << QStringLiteral("第\u2160章") << QStringLiteral("第？章");
    // The same input as in the UTF8 row above, but here the codec kind turns the yen sign into its
    // fullwidth form, which is not in the table and so stays.
    QTest::newRow("yen sign, SJIS") << TextCodec::Kind::ShiftJis << QStringLiteral("\u00A5100") << QStringLiteral("\uFFE5100");
    QTest::newRow("wave dash, SJIS") << TextCodec::Kind::ShiftJis << QStringLiteral("1\u301C2") << QStringLiteral("1\uFF5E2");
    QTest::newRow("overline and em dash, NONE") << TextCodec::Kind::Cp932 << QStringLiteral("\u203E\u2014") << QStringLiteral("\uFFE3\u2015");
    // U+00AC itself isn't the table entry; its fullwidth form U+FFE2 is. The row therefore holds
    // only if the codec's mapping is applied before the table lookup.
    QTest::newRow("not sign becomes ？ as its form is in the table") << TextCodec::Kind::Cp932 << QStringLiteral("\u00AC") << QStringLiteral("？");
    // clang-format on
}

void TestSanitizing::leavingFieldSanitizes()
{
    QFETCH(TextCodec::Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLineEdit field;
    field.setText(typed);
    sanitizeFieldOnExit(&field, TextCodec(kind));
    QCOMPARE(field.text(), shown);
    // Leaving it again changes nothing more.
    sanitizeFieldOnExit(&field, TextCodec(kind));
    QCOMPARE(field.text(), shown);
}

QTEST_MAIN(TestSanitizing)

#include "TestSanitizing.moc"
