#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Real Japanese prose for the content bench: the Japanese manual pages
// Debian ships (manpages-ja) and this project's help pages, cut into lines
// of prose and recombined into documents.
class BenchCorpus
{
public:
    // Reads whatever of the sources is there; false when none gave prose.
    bool load(const QString &helpPages);

    // About bytes of UTF-8 of random lines. A line end follows only a line
    // that ends a sentence (or ends in a Latin character), so a word is cut
    // by a line end in the index exactly where LIKE sees it cut.
    QString document(QRandomGenerator &random, int bytes) const;

    qsizetype lineCount() const { return m_lines.size(); }
    qint64 bytes() const { return m_bytes; }
    QStringList sources() const { return m_sources; }

private:
    void addProse(const QString &text);
    QStringList m_lines;
    QStringList m_sources;
    qint64 m_bytes = 0;
};
