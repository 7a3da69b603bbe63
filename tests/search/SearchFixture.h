#pragma once

#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "search/TSearchForm.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class ClientDataSet;
class Session;


// Ten documents and their keywords, inserted with plain statements in an
// order other than their numbers, so listing order is the index's doing:
//
//  ID file name     user        registered  keywords
//   1 report.doc    yamada      2002-01-01  abc
//   2 memo.txt      yamada      2002-06-15  ab, xyz
//   3 abc.txt       suzuki      2002-12-31  (none; text "abc xyz")
//   4 plan.pdf      yamada      2001-12-31  100%達成
//   5 plan2.pdf     suzuki      2003-01-01  10達
//   6 議事録.doc    田中        2002-03-03  会議議事録, the 388 characters
//   7 annual.txt    yamadataro  2002-07-07  annual report, bcd
//   8 eight.bin     suzuki      2002-08-08  (none)
//   9 nine.bin      suzuki      2002-09-09  (none)
//  10 ten.bin       suzuki      2002-10-10  (none)
namespace SearchFixture {

void insertDocuments(TestDatabase &db);
QString badCharacters(); // the 388-character table as one string
void setStoredFile(TestDatabase &db, int id, const QByteArray &data);
QByteArray sampleBytes(int size); // every byte value, repeated
QList<int> ids(const ClientDataSet &dataSet);
QStringList keywords(const ClientDataSet &dataSet);

} // namespace SearchFixture

// A search window over the fixture, prepared as its opener does and shown
// (not modally), with the scripted desktop.
struct SearchWindowSetup
{
    SearchWindowSetup();
    ~SearchWindowSetup();

    template <class T>
    T *find(const char *name) const
    {
        T *widget = form->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void click(const char *button) const;
    void type(const char *field, const QString &text) const;
    ClientDataSet &result() const;
    ClientDataSet &keywordList() const;

    TestDatabase db;
    ScriptedDesktop desktop;
    QWidget mainWindow;
    Session *session;
    std::unique_ptr<TSearchForm> form;
};
