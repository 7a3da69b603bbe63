// The keyword, file name and note title searches against their scan forms
// on random databases, for longer runs than the test's
// (tests/search/TestKeywordEquivalence.cpp):
//
//   fumikura-keyword-property [--cases N] [--seed S] [--shift-jis]
//
// N cases (default 20,000) over databases of up to 40 documents, 350 cases
// each; --shift-jis makes them SJIS_0208 databases. Prints the first difference with its case and exits 1, or the
// count.
#include "KeywordProperty.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, qint64 fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : fallback;
    };
    const int casesPerDatabase = 350; // 50 word triples, 7 cases each
    KeywordProperty::Options options;
    options.seed = quint32(option("--seed", 20240614));
    options.triplesPerFixture = casesPerDatabase / 7;
    if (args.contains(QLatin1String("--shift-jis")))
        options.characterSet = TestDatabase::CharacterSet::ShiftJis;
    options.fixtures = int(std::max<qint64>(1, (option("--cases", 20000) + casesPerDatabase - 1) / casesPerDatabase));
    QElapsedTimer timer;
    timer.start();
    try {
        const KeywordProperty::Outcome outcome = KeywordProperty::run(options);
        if (!outcome.failure.isEmpty()) {
            std::printf("DIFFERENCE after %d cases\n%s\n", outcome.cases, outcome.failure.toUtf8().constData());
            return 1;
        }
        std::printf("seed %u: %d cases on %d databases agree (%d found documents, And found fewer than Or "
                    "in %d) in %.1f s\n",
                    options.seed, outcome.cases, options.fixtures, outcome.casesWithRows, outcome.andNarrowed,
                    timer.elapsed() / 1000.0);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fumikura-keyword-property: %s\n", e.what());
        return 2;
    }
}
