#pragma once

#include <QByteArray>
#include <QString>

// Text as the attachment's character set holds it. UTF8 databases speak
// UTF-8; SJIS_0208 and NONE databases hold what Windows clients wrote:
// code page 932. Conversion happens here and nowhere else.
class TextCodec
{
public:
    enum class Kind {
        Utf8,
        // SJIS_0208: the engine refuses lead bytes 0xF0-0xFC, so the IBM
        // rows are written in their NEC-selected or NEC row 13 form, which
        // every code page 932 reader shows as the same character.
        ShiftJis,
        // NONE: bytes as Windows writes them, unchecked by the engine.
        Cp932,
    };

    explicit TextCodec(Kind kind = Kind::Utf8) : m_kind(kind) {}
    Kind kind() const { return m_kind; }

    QString decode(const char *data, qsizetype size) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(), bytes.size()); }
    // Throws DatabaseError naming field and the first character the
    // database's character set cannot hold, or would read back as another
    // one. The one-way characters are written in their code page 932 form
    // (sameMeaningForms).
    QByteArray encode(const QString &text, const QString &field) const;

    // Code page 932 reads nine characters back as others (¥ as "\", 〜 as
    // ～ …): text with each in the form the database reads back, which a
    // field shows when it is left. Unchanged for a UTF8 database.
    QString sameMeaningForms(const QString &text) const;
    // The first character this database cannot hold as it stands (private
    // use area, a lone surrogate, U+FEFF, tag characters, anything code
    // page 932 lacks), after sameMeaningForms; empty when there is none.
    QString firstUnstorable(const QString &text) const;

private:
    Kind m_kind;
};

// Text blobs keep CR LF, as the Windows clients write and read them; the
// windows show the field's own line breaks (LF).
namespace LineBreaks {
QString toStored(const QString &shown);
QString toShown(const QString &stored);
}

// The name of a column or parameter as the user knows the field.
QString fieldLabel(const QString &name);
