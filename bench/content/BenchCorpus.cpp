/*
 * Turns gzipped manual pages and HTML help pages into plain text, keeps the lines that are mostly
 * Japanese, and builds random documents from them. load() fills the line list through addProse(),
 * and document() draws from that list, so load() must have returned true first. The same generator
 * state and the same lines give the same document.
 */
#include "BenchCorpus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <zlib.h>

namespace {

bool isJapanese(QChar c)
{
    // Hiragana and katakana, then the common kanji. Japanese punctuation such as 。 (0x3002) lies
    // outside both ranges and does not count.
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF);
}

QByteArray gunzip(const QString &path)
{
    QByteArray out;
    gzFile file = ::gzopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return out;
    char buffer[65536];
    int got = 0;
    // gzread gives 0 at the end and -1 on an error. Both end the loop, and what was read so far is
    // returned.
    while ((got = ::gzread(file, buffer, sizeof buffer)) > 0)
        out.append(buffer, got);
    ::gzclose(file);
    return out;
}

// The text of a page's roff source: requests and comments go, font and
// character escapes become what they print.
QString roffText(const QString &source)
{
    // The longer forms \f[..] and \f(xx come first, since the single character alternative would
    // take only the bracket.
    static const QRegularExpression font(QStringLiteral("\\\\f(\\[[^\\]]*\\]|\\(..|.)"));
    static const QRegularExpression special(QStringLiteral("\\\\(\\(..|\\[[^\\]]*\\]|\\*\\(..|\\*.)"));
    QString out;
    for (QString line : source.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            continue;
        // Both removals run before \e becomes a plain backslash. Otherwise \e(ab would turn into
        // \(ab and be removed as an escape.
        line.remove(font);
        line.remove(special);
        line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        line.replace(QStringLiteral("\\&"), QString());
        line.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
        line.replace(QStringLiteral("\\ "), QStringLiteral(" "));
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString htmlText(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    // Tags go before the entities are decoded, or a written &lt;b&gt; would be removed as a tag.
    text.remove(tag);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // The ampersand comes last, so &amp;lt; ends as the text &lt; and is not decoded twice.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

} // namespace

void BenchCorpus::addProse(const QString &text)
{
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // With 14 Japanese characters of 30 a line is dropped (28 < 30), with 15 it stays. The
        // minimum of 12 also keeps empty lines out, which document() relies on when it takes a
        // line's last character.
        int japanese = 0;
        for (const QChar c : line)
            japanese += isJapanese(c);
        // Prose: mostly Japanese, not a list of options.
        if (japanese < 12 || japanese * 2 < line.size())
            continue;
        m_lines.append(line);
        m_bytes += line.toUtf8().size() + 1;
    }
}

bool BenchCorpus::load(const QString &helpPages)
{
    int pages = 0;
    QDirIterator man(QStringLiteral("/usr/share/man/ja"), {QStringLiteral("*.gz")}, QDir::Files,
                     QDirIterator::Subdirectories);
    while (man.hasNext()) {
        addProse(roffText(QString::fromUtf8(gunzip(man.next()))));
        ++pages;
    }
    if (pages > 0)
        m_sources.append(QStringLiteral("%1 Japanese manual pages (manpages-ja)").arg(pages));
    int help = 0;
    QDirIterator pagesOfHelp(helpPages, {QStringLiteral("*.html")}, QDir::Files);
    while (pagesOfHelp.hasNext()) {
        QFile file(pagesOfHelp.next());
        if (file.open(QIODevice::ReadOnly)) {
            addProse(htmlText(QString::fromUtf8(file.readAll())));
            ++help;
        }
    }
    if (help > 0)
        m_sources.append(QStringLiteral("%1 help pages of this project").arg(help));
    return !m_lines.isEmpty();
}

QString BenchCorpus::document(QRandomGenerator &random, int bytes) const
{
    QString text;
    qint64 size = 0;
    // Whole lines are added, so the text can pass the wanted size by part of a line. The size is
    // counted in UTF-8 bytes, where a kana or common kanji takes three.
    while (size < bytes) {
        const QString &line = m_lines.at(int(random.bounded(qsizetype(m_lines.size()))));
        text += line;
        size += line.toUtf8().size();
        const QChar last = line.back();
        if (last == QChar(0x3002) || !isJapanese(last)) {
            text += QLatin1Char('\n');
            ++size;
        }
    }
    return text;
}
