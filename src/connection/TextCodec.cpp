/*
 * Converts texts between QString and the bytes a database keeps, in UTF-8 or in code page 932
 * through iconv. Encoding first swaps characters for their code page 932 equivalents, then
 * converts there and back and accepts only a text that returns unchanged; otherwise it throws,
 * naming the field and the first character at fault. Decoding never refuses a bad byte but puts a
 * replacement character in its place. The line break helpers and field labels at the end stand
 * apart from the codec's state.
 */
#include "connection/TextCodec.h"

#include "core/AppError.h"

#include <QHash>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One iconv conversion; iconv_t is not shared between threads.
class Iconv
{
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts all of in; false at the first sequence that has no form in
    // the target, with *failedAt its offset in in.
    bool run(const char *in, size_t size, QByteArray &out, size_t *failedAt = nullptr) const
    {
        // A converter that could not be opened is reported here, at first use, not when it is
        // built. UTF-8 databases never get here and work without it.
        if (m_cd == iconv_t(-1))
            throw DatabaseError(QStringLiteral("コードページ 932 の変換を使えません (iconv)"));
        // Puts the converter back in its initial state, since the same one serves many texts and
        // an earlier run may have stopped at an error.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Only a first guess. A half-width katakana grows from one byte to three, so 100 of them
        // need 300 bytes where 216 are given, and the buffer is doubled to 432 below.
        out.resize(qsizetype(size * 2 + 16));
        char *source = const_cast<char *>(in);
        size_t left = size;
        char *target = out.data();
        size_t room = size_t(out.size());
        while (left > 0) {
            if (iconv(m_cd, &source, &left, &target, &room) != size_t(-1))
                continue;
            // iconv has moved source, left and target past what it converted, so after growing the
            // buffer the loop goes on from there. The target pointer is worked out anew because
            // resizing may move the data.
            if (errno == E2BIG) {
                const qsizetype used = target - out.data();
                out.resize(out.size() * 2);
                target = out.data() + used;
                room = size_t(out.size() - used);
                continue;
            }
            // Reached for an invalid sequence and also for one cut off at the end of the input.
            // source stands at its first byte. out is not trimmed here, so callers must not use it
            // after false.
            if (failedAt)
                *failedAt = size_t(source - in);
            return false;
        }
        out.resize(target - out.data());
        return true;
    }

private:
    iconv_t m_cd;
};

thread_local Iconv t_fromCp932("UTF-8", "CP932");
thread_local Iconv t_toCp932("CP932", "UTF-8");

// IBM extension code (lead byte 0xFA-0xFC) -> the NEC form of the same
// character, found by decoding both ranges.
const QHash<quint16, quint16> &necForms()
{
    // Built once, on the first call, and only read afterwards, so threads can share it.
    static const QHash<quint16, quint16> table = [] {
        Iconv decode("UTF-8", "CP932");
        QHash<QByteArray, quint16> necByCharacter;
        const auto scan = [&](int lead0, int lead1, auto &&take) {
            for (int lead = lead0; lead <= lead1; ++lead) {
                for (int trail = 0x40; trail <= 0xFC; ++trail) {
                    if (trail == 0x7F)
                        continue;
                    const char code[2] = {char(lead), char(trail)};
                    QByteArray text;
                    if (decode.run(code, 2, text) && !text.isEmpty())
                        take(quint16(lead << 8 | trail), text);
                }
            }
        };
        // Row 13 first: where a character has both, its row 13 form is the
        // one Windows itself writes.
        scan(0x87, 0x87, [&](quint16 code, const QByteArray &text) { necByCharacter.insert(text, code); });
        // Fills in only characters that row 13 lacks, so the order of these scans decides which
        // code wins.
        scan(0xED, 0xEE, [&](quint16 code, const QByteArray &text) {
            if (!necByCharacter.contains(text))
                necByCharacter.insert(text, code);
        });
        // insert replaces, so a character that also has a code in this range gets it in preference
        // to both others. For example 0xFA5B becomes 0x81E6 although 0x879A is the same sign.
        scan(0x81, 0x84, [&](quint16 code, const QByteArray &text) { necByCharacter.insert(text, code); });
        QHash<quint16, quint16> forms;
        scan(0xFA, 0xFC, [&](quint16 code, const QByteArray &text) {
            const auto nec = necByCharacter.constFind(text);
            if (nec != necByCharacter.constEnd())
                forms.insert(code, nec.value());
        });
        return forms;
    }();
    return table;
}

bool isLeadByte(unsigned char c)
{
    // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, which must not take the
    // next byte with them.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// glibc writes these as codes that read back as other characters; code
// page 932's own form of each reads back as itself.
char16_t sameMeaningForm(char16_t c)
{
    switch (c) {
    case 0x00A5: return 0xFFE5; // ¥ -> ￥ (0x5C reads back as "\")
    case 0x203E: return 0xFFE3; // ‾ -> ￣ (0x7E reads back as "~")
    case 0x301C: return 0xFF5E; // 〜 -> ～
    case 0x2212: return 0xFF0D; // − -> －
    case 0x2014: return 0x2015; // — -> ―
    case 0x2016: return 0x2225; // ‖ -> ∥
    case 0x00A2: return 0xFFE0; // ¢ -> ￠
    case 0x00A3: return 0xFFE1; // £ -> ￡
    case 0x00AC: return 0xFFE2; // ¬ -> ￢
    default: return c;
    }
}

// Characters iconv drops or changes without an error, and the user-defined
// area, which the older workstations' fonts do not share.
bool refusedOutright(char32_t c)
{
    // The ranges are surrogates, the byte-order mark, the private use area, the tag characters and
    // the private planes. A valid surrogate pair must be joined before the call, or its halves
    // would be refused.
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xE0000 && c <= 0xE007F)
           || c >= 0xF0000;
}

// The character of text at i (a pair of surrogates as one).
QString characterAt(const QString &text, qsizetype i)
{
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    return text.mid(i, pair ? 2 : 1);
}

// A character as a message can show it: invisible and unpaired ones by
// their code.
QString describe(const QString &character)
{
    if (character.isEmpty())
        return character;
    const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                                : char32_t(character.at(0).unicode());
    // The same ranges as in refusedOutright. A range added there but not here would put an
    // unreadable character into the message.
    const bool invisible = (code >= 0xD800 && code <= 0xDFFF) || code == 0xFEFF || (code >= 0xE0000 && code <= 0xE007F)
                           || (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
    const QString hex = QStringLiteral("U+%1").arg(QString::number(code, 16).toUpper(), 4, QLatin1Char('0'));
    return invisible ? hex : character;
}

} // namespace

QString TextCodec::sameMeaningForms(const QString &text) const
{
    if (m_kind == Kind::Utf8)
        return text;
    QString shown = text;
    // Each replacement is one UTF-16 unit for one, so positions in the result match those in the
    // input. firstUnstorable relies on this to return the character as it was typed.
    for (QChar &c : shown)
        c = QChar(sameMeaningForm(c.unicode()));
    return shown;
}

// Gives the first character the database cannot hold, or an empty string when all of them can be
// stored.
QString TextCodec::firstUnstorable(const QString &original) const
{
    if (m_kind == Kind::Utf8) {
        // UTF-8 holds every character but a lone surrogate.
        for (qsizetype i = 0; i < original.size(); ++i) {
            const QChar c = original.at(i);
            if (c.isHighSurrogate() && i + 1 < original.size() && original.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                return QString(c);
        }
        return {};
    }
    const QString text = sameMeaningForms(original);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString character = characterAt(text, i);
        const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                                    : char32_t(character.at(0).unicode());
        // Checked before any conversion, because iconv would let some of these through without an
        // error.
        if (refusedOutright(code))
            return characterAt(original, i);
        i += character.size() - 1;
    }
    // What code page 932 lacks, or reads back as another character.
    const QByteArray utf8 = text.toUtf8();
    QByteArray cp932;
    QByteArray back;
    // The whole text is tried first, which settles the usual case with two conversions. Only a
    // failure leads to the slower search character by character.
    if (t_toCp932.run(utf8.constData(), size_t(utf8.size()), cp932)
        && t_fromCp932.run(cp932.constData(), size_t(cp932.size()), back) && back == utf8)
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString character = characterAt(text, i);
        const QByteArray one = character.toUtf8();
        if (!t_toCp932.run(one.constData(), size_t(one.size()), cp932)
            || !t_fromCp932.run(cp932.constData(), size_t(cp932.size()), back) || back != one)
            return characterAt(original, i);
        i += character.size() - 1;
    }
    return {};
}

QString TextCodec::decode(const char *data, qsizetype size) const
{
    if (m_kind == Kind::Utf8 || size == 0) {
        // fromUtf8 drops a leading U+FEFF; a stored one is part of the text.
        if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            // This flag makes the decoder keep the leading mark as a character.
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            return utf8(QByteArrayView(data, size));
        }
        return QString::fromUtf8(data, size);
    }
    QByteArray utf8;
    size_t failedAt = 0;
    if (t_fromCp932.run(data, size_t(size), utf8, &failedAt))
        return QString::fromUtf8(utf8);
    // A byte no code page 932 reader knows: keep the rest readable.
    QString text;
    qsizetype start = 0;
    while (start < size) {
        // failedAt counts from the start of the last attempt, not from the start of data.
        const qsizetype bad = start + qsizetype(failedAt);
        if (t_fromCp932.run(data + start, size_t(bad - start), utf8))
            text += QString::fromUtf8(utf8);
        text += QChar(QChar::ReplacementCharacter);
        // A lead byte takes its trail byte with it, so a bad pair gives one replacement character.
        // With five bytes and a bad pair at offset 2, bytes 0 and 1 are decoded, one replacement
        // is added and start becomes 4.
        start = bad + (isLeadByte(uchar(data[bad])) && bad + 1 < size ? 2 : 1);
        // Tries all that remains, and on failure sets failedAt for the next pass. With nothing
        // left it succeeds with an empty text, which ends the loop.
        if (t_fromCp932.run(data + start, size_t(size - start), utf8, &failedAt))
            return text + QString::fromUtf8(utf8);
    }
    return text;
}

QByteArray TextCodec::encode(const QString &original, const QString &field) const
{
    if (m_kind == Kind::Utf8) {
        const QString bad = firstUnstorable(original);
        if (!bad.isEmpty())
            throw DatabaseError(
                QStringLiteral("「%1」の「%2」は保存できない文字です。").arg(fieldLabel(field), describe(bad)));
        return original.toUtf8();
    }
    const QString text = sameMeaningForms(original);
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    QByteArray back;
    // A text that comes back as it went is stored; anything else is
    // refused naming the first character at fault.
    bool refused = false;
    for (qsizetype i = 0; i < text.size() && !refused; ++i) {
        const QChar c = text.at(i);
        // The increment inside the call steps over the low surrogate, so the pair is judged as one
        // character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            refused = refusedOutright(QChar::surrogateToUcs4(c, text.at(++i)));
        else
            refused = refusedOutright(c.unicode());
    }
    if (refused || !t_toCp932.run(utf8.constData(), size_t(utf8.size()), out)
        || !t_fromCp932.run(out.constData(), size_t(out.size()), back) || back != utf8) {
        // Searched in the original, so the message shows what the user typed and not its
        // replacement.
        const QString character = firstUnstorable(original);
        throw DatabaseError(
            QStringLiteral("「%1」の「%2」は、このデータベースの文字コード (Shift_JIS) で保存できない文字です。")
                .arg(fieldLabel(field), describe(character)));
    }
    // Done after the round trip check, on bytes already known to read back. Both forms take two
    // bytes, so they are exchanged in place; the Cp932 kind keeps what iconv wrote.
    if (m_kind == Kind::ShiftJis) {
        const QHash<quint16, quint16> &forms = necForms();
        for (qsizetype i = 0; i + 1 < out.size(); ++i) {
            const auto lead = uchar(out.at(i));
            if (!isLeadByte(lead))
                continue;
            if (lead >= 0xFA && lead <= 0xFC) {
                const quint16 code = quint16(lead << 8 | uchar(out.at(i + 1)));
                const auto nec = forms.constFind(code);
                if (nec != forms.constEnd()) {
                    out[i] = char(nec.value() >> 8);
                    out[i + 1] = char(nec.value() & 0xFF);
                }
            }
            // Skips the trail byte, whose range overlaps that of lead bytes; taken for a lead, it
            // would shift every pair after it.
            ++i;
        }
    }
    return out;
}

namespace LineBreaks {

QString toStored(const QString &shown)
{
    QString stored;
    stored.reserve(shown.size() + shown.count(QLatin1Char('\n')));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // A line feed that already follows a carriage return gets no second one: "a\nb\r\nc"
        // becomes "a\r\nb\r\nc".
        if (c == QLatin1Char('\n') && (i == 0 || shown.at(i - 1) != QLatin1Char('\r')))
            stored += QLatin1Char('\r');
        stored += c;
    }
    return stored;
}

QString toShown(const QString &stored)
{
    if (!stored.contains(QLatin1Char('\r')))
        return stored;
    QString shown = stored;
    // Only the pair is turned; a carriage return standing alone stays in the text.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace LineBreaks

QString fieldLabel(const QString &name)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("USER_NAME"), QStringLiteral("ユーザー名")},
        {QStringLiteral("USER_PASSWORD"), QStringLiteral("パスワード")},
        {QStringLiteral("NAME"), QStringLiteral("名前")},
        {QStringLiteral("KEY_WORD"), QStringLiteral("キーワード")},
        {QStringLiteral("TITLE"), QStringLiteral("タイトル")},
        {QStringLiteral("MEMO"), QStringLiteral("内容")},
        {QStringLiteral("FILE_NAME"), QStringLiteral("ファイル名")},
        {QStringLiteral("ADDRESS_OF_FILE"), QStringLiteral("ファイルの場所")},
        {QStringLiteral("TEXT_FILE"), QStringLiteral("テキスト")},
    };
    QString key = name.toUpper();
    // KEY_WORD1, TITLE2: the search fields of one column.
    while (!key.isEmpty() && key.back().isDigit())
        key.chop(1);
    // A name without a label is shown as the caller gave it, with its digits and case.
    return labels.value(key, name);
}
