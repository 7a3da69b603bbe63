#include "connection/TextCodec.h"

#include "core/AppError.h"

#include <QHash>

#include <iconv.h>

#include <cerrno>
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
        if (m_cd == iconv_t(-1))
            throw DatabaseError(QStringLiteral("コードページ 932 の変換を使えません (iconv)"));
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(qsizetype(size * 2 + 16));
        char *source = const_cast<char *>(in);
        size_t left = size;
        char *target = out.data();
        size_t room = size_t(out.size());
        while (left > 0) {
            if (iconv(m_cd, &source, &left, &target, &room) != size_t(-1))
                continue;
            if (errno == E2BIG) {
                const qsizetype used = target - out.data();
                out.resize(out.size() * 2);
                target = out.data() + used;
                room = size_t(out.size() - used);
                continue;
            }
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
        scan(0xED, 0xEE, [&](quint16 code, const QByteArray &text) {
            if (!necByCharacter.contains(text))
                necByCharacter.insert(text, code);
        });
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
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

QString TextCodec::decode(const char *data, qsizetype size) const
{
    if (m_kind == Kind::Utf8 || size == 0)
        return QString::fromUtf8(data, size);
    QByteArray utf8;
    size_t failedAt = 0;
    if (t_fromCp932.run(data, size_t(size), utf8, &failedAt))
        return QString::fromUtf8(utf8);
    // A byte no code page 932 reader knows: keep the rest readable.
    QString text;
    qsizetype start = 0;
    while (start < size) {
        const qsizetype bad = start + qsizetype(failedAt);
        if (t_fromCp932.run(data + start, size_t(bad - start), utf8))
            text += QString::fromUtf8(utf8);
        text += QChar(QChar::ReplacementCharacter);
        start = bad + (isLeadByte(uchar(data[bad])) && bad + 1 < size ? 2 : 1);
        if (t_fromCp932.run(data + start, size_t(size - start), utf8, &failedAt))
            return text + QString::fromUtf8(utf8);
    }
    return text;
}

QByteArray TextCodec::encode(const QString &text, const QString &field) const
{
    if (m_kind == Kind::Utf8)
        return text.toUtf8();
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    size_t failedAt = 0;
    if (!t_toCp932.run(utf8.constData(), size_t(utf8.size()), out, &failedAt)) {
        const QString rest = QString::fromUtf8(utf8.constData() + failedAt, utf8.size() - qsizetype(failedAt));
        const QString character = rest.isEmpty() ? QString() : rest.left(rest.at(0).isHighSurrogate() ? 2 : 1);
        throw DatabaseError(QStringLiteral("「%1」の「%2」は、このデータベースの文字コード (Shift_JIS) で保存できない文字です。")
                                .arg(fieldLabel(field), character));
    }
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
    return labels.value(key, name);
}
