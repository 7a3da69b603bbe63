/*
 * Exercises the memo registration window, opened once from the main window as a modal form and
 * otherwise built directly and driven through its fields, buttons and menu actions. The typical
 * test puts text in, presses the insert button and then checks three places: the messages and
 * errors the scripted desktop collected, the rows in the database, and the text left in the
 * fields. Slots that depend on focus activate the window first. Each slot builds its own
 * LoggedOnApp, so message lists and note counts start from nothing.
 */
#include "ModalDriver.h"
#include "NotesFixture.h"

#include "app/Session.h"
#include "desktop/Help.h"
#include "notes/TMemoRegistrationForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
// The end mark, one ideographic space, which registration puts after title and text: a title typed
// as "t" is stored as "t" followed by this character.
const QString M = QStringLiteral("\u3000");
const QString kAdded = QStringLiteral("１件追加しました");
}

class TestMemoRegistration : public QObject
{
    Q_OBJECT

private slots:
    void opensModalFromMainWindowAndIsFreed();
    void emptyFieldsShowOnlyTheirMessage_data();
    void emptyFieldsShowOnlyTheirMessage();
    void storesTextsWithEndMark_data();
    void storesTextsWithEndMark();
    void twoInsertsGiveTwoNumbers();
    void titleSanitizedOnLeaving_data();
    void titleSanitizedOnLeaving();
    void databaseErrorKeepsFields();
    void clipboardWorksInFocusedField();
    void fontDialogChangesBothFields();
    void helpEntries();

private:
    // The form works on the session and main window of app, so a Window must be declared after its
    // LoggedOnApp; locals are destroyed in reverse order and the form then goes first.
    struct Window
    {
        explicit Window(LoggedOnApp &app)
            : form(app.session(), app.main.get())
        {
        }
        QLineEdit *title() { return form.findChild<QLineEdit *>(QStringLiteral("Title")); }
        QPlainTextEdit *memo() { return form.findChild<QPlainTextEdit *>(QStringLiteral("Memo")); }
        void insert() { form.findChild<QPushButton *>(QStringLiteral("InsertButton"))->click(); }
        TMemoRegistrationForm form;
    };
};

void TestMemoRegistration::opensModalFromMainWindowAndIsFreed()
{
    LoggedOnApp app;
    auto *button = app.main->findChild<QPushButton *>(QStringLiteral("MemoRegistrationButton"));
    QVERIFY(button->isEnabled());

    // A QPointer turns null when its widget is destroyed, which is how the check after the click
    // sees that the window was deleted and not merely hidden.
    QPointer<QWidget> seen;
    bool isRegistrationForm = false;
    QString caption;
    bool modal = false;
    // The callback has to be in place before the click, since the click does not return until the
    // modal window has closed. What the later checks need is copied into locals here, because the
    // window no longer exists by then.
    whenModalShown([&](QWidget *window) {
        seen = window;
        if (!window)
            return;
        isRegistrationForm = qobject_cast<TMemoRegistrationForm *>(window) != nullptr;
        caption = window->windowTitle();
        modal = window->isModal();
        window->findChild<QLineEdit *>(QStringLiteral("Title"))->setText(QStringLiteral("first"));
        window->findChild<QPlainTextEdit *>(QStringLiteral("Memo"))->setPlainText(QStringLiteral("body"));
        window->findChild<QPushButton *>(QStringLiteral("InsertButton"))->click();
        window->findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
    });
    button->click();

    QVERIFY(isRegistrationForm);
    QCOMPARE(caption, QStringLiteral("情報登録"));
    QVERIFY(modal);
    QVERIFY2(seen.isNull(), "the window is freed when it closes");
    QCOMPARE(app.desktop.messages, QStringList{kAdded});
    QCOMPARE(app.noteCount(), 1);
    const int number = app.db.scalar(QStringLiteral("select max(inputno) from memo")).toInt();
    QCOMPARE(app.note(number).userName, QStringLiteral("taro"));
}

void TestMemoRegistration::emptyFieldsShowOnlyTheirMessage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("message");
    QTest::newRow("no title, text given") << QString() << QStringLiteral("body")
                                          << QStringLiteral("タイトルを入力してください");
    // With both fields empty only the title is complained about: the title check comes first and
    // ends the attempt.
    QTest::newRow("neither") << QString() << QString() << QStringLiteral("タイトルを入力してください");
    QTest::newRow("title, no text") << QStringLiteral("t") << QString() << QStringLiteral("記事を入力してください");
}

void TestMemoRegistration::emptyFieldsShowOnlyTheirMessage()
{
    QFETCH(QString, title);
    QFETCH(QString, memo);
    QFETCH(QString, message);
    LoggedOnApp app;
    Window w(app);
    typeText(w.title(), title);
    typeText(w.memo(), memo);
    w.insert();
    QCOMPARE(app.desktop.messages, QStringList{message});
    QVERIFY(app.desktop.errors.isEmpty());
    QCOMPARE(app.noteCount(), 0);
    QCOMPARE(w.title()->text(), title);
    QCOMPARE(w.memo()->toPlainText(), memo);
}

void TestMemoRegistration::storesTextsWithEndMark_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("memo");
    QTest::newRow("plain") << QStringLiteral("議事録") << QStringLiteral("本日の会議");
    // Blanks at the end must survive: "memo  " has to come back with both blanks and then the
    // mark.
    QTest::newRow("typed trailing blanks") << QStringLiteral("title ") << QStringLiteral("memo  ");
    // A single blank counts as input, so it passes the empty checks and is stored as blank plus
    // mark.
    QTest::newRow("blanks only") << QStringLiteral(" ") << QStringLiteral(" ");
    QTest::newRow("several lines") << QStringLiteral("t") << QStringLiteral("one\ntwo");
}

void TestMemoRegistration::storesTextsWithEndMark()
{
    QFETCH(QString, title);
    QFETCH(QString, memo);
    LoggedOnApp app;
    Window w(app);
    QVERIFY(showActive(&w.form));
    w.title()->setFocus();
    typeText(w.title(), title);
    w.memo()->setFocus();
    typeText(w.memo(), memo);
    // For the "several lines" row this proves that Enter typed in the text field made a line
    // break, before anything is saved.
    QCOMPARE(w.memo()->toPlainText(), memo);
    w.insert();

    QCOMPARE(app.desktop.messages, QStringList{kAdded});
    QCOMPARE(app.noteCount(), 1);
    const StoredNote stored = app.note(app.db.scalar(QStringLiteral("select max(inputno) from memo")).toInt());
    QCOMPARE(stored.title, title + M);
    QCOMPARE(stored.memo, memo + M);
    QCOMPARE(stored.userName, QStringLiteral("taro"));
    QCOMPARE(stored.ts, QDate::currentDate());
    // Emptied and still open for the next note.
    QVERIFY(w.title()->text().isEmpty());
    QVERIFY(w.memo()->toPlainText().isEmpty());
    QVERIFY(w.form.isVisible());
}

void TestMemoRegistration::twoInsertsGiveTwoNumbers()
{
    LoggedOnApp app;
    Window w(app);
    // The second round relies on the first insert having emptied the fields. Otherwise the second
    // title would not be exactly "same" and the query below would count one number in place of
    // two.
    for (int i = 0; i < 2; ++i) {
        typeText(w.title(), QStringLiteral("same"));
        typeText(w.memo(), QStringLiteral("same text"));
        w.insert();
    }
    QCOMPARE(app.desktop.messages, (QStringList{kAdded, kAdded}));
    QCOMPARE(app.noteCount(), 2);
    QCOMPARE(app.db.scalar(QStringLiteral("select count(distinct inputno) from memo where title = 'same\u3000'"))
                 .toInt(),
             2);
}

void TestMemoRegistration::titleSanitizedOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("roman numeral") << QStringLiteral("第\u2160章") << QStringLiteral("第？章");
    QTest::newRow("compatibility kanji") << QStringLiteral("\uFA19社") << QStringLiteral("？社");
    QTest::newRow("ordinary text untouched") << QStringLiteral("普通の題") << QStringLiteral("普通の題");
}

void TestMemoRegistration::titleSanitizedOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    LoggedOnApp app;
    Window w(app);
    QVERIFY(showActive(&w.form));
    w.title()->setFocus();
    typeText(w.title(), typed);
    // Nothing is replaced while typing; the change comes with the loss of focus that Tab causes.
    QCOMPARE(w.title()->text(), typed);
    QTest::keyClick(w.title(), Qt::Key_Tab);
    QVERIFY(!w.title()->hasFocus());
    QCOMPARE(w.title()->text(), shown);

    // The text field gets no such treatment, so the same character is stored unchanged.
    typeText(w.memo(), QStringLiteral("\u2160 stays in the text"));
    w.insert();
    const StoredNote stored = app.note(app.db.scalar(QStringLiteral("select max(inputno) from memo")).toInt());
    QCOMPARE(stored.title, shown + M);
    QCOMPARE(stored.memo, QStringLiteral("\u2160 stays in the text") + M);
}

void TestMemoRegistration::databaseErrorKeepsFields()
{
    LoggedOnApp app;
    Window w(app);
    // One character more than the column holds, once the end mark is added.
    const QString title(1000, QLatin1Char('x'));
    w.title()->setText(title);
    w.memo()->setPlainText(QStringLiteral("body"));
    // 1000 characters plus the mark make 1001, which the database refuses. That goes to the errors
    // list, not to messages, and the fields keep their text so the user can correct it. With 999
    // characters the total is 1000 and the same window, still usable after the failure, stores the
    // note.
    w.insert();
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY(app.desktop.messages.isEmpty());
    QCOMPARE(app.noteCount(), 0);
    QCOMPARE(w.title()->text(), title);
    QCOMPARE(w.memo()->toPlainText(), QStringLiteral("body"));

    // The user shortens it and presses again.
    w.title()->setText(title.left(999));
    w.insert();
    QCOMPARE(app.desktop.messages, QStringList{kAdded});
    QCOMPARE(app.noteCount(), 1);
}

void TestMemoRegistration::clipboardWorksInFocusedField()
{
    LoggedOnApp app;
    Window w(app);
    QVERIFY(showActive(&w.form));
    auto *cut = w.form.findChild<QAction *>(QStringLiteral("T1"));
    auto *copy = w.form.findChild<QAction *>(QStringLiteral("C1"));
    auto *paste = w.form.findChild<QAction *>(QStringLiteral("P1"));

    w.title()->setFocus();
    w.title()->setText(QStringLiteral("切り取る題"));
    w.title()->selectAll();
    cut->trigger();
    QVERIFY(w.title()->text().isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("切り取る題"));

    w.memo()->setFocus();
    paste->trigger();
    QCOMPARE(w.memo()->toPlainText(), QStringLiteral("切り取る題"));
    w.memo()->selectAll();
    // Puts something else on the clipboard first; the text left there by the cut would make the
    // copy check pass by itself.
    QApplication::clipboard()->setText(QStringLiteral("other"));
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("切り取る題"));

    // With the focus on a button the commands do nothing.
    w.form.findChild<QPushButton *>(QStringLiteral("CloseButton"))->setFocus();
    paste->trigger();
    QCOMPARE(w.memo()->toPlainText(), QStringLiteral("切り取る題"));
    QVERIFY(w.title()->text().isEmpty());
}

void TestMemoRegistration::fontDialogChangesBothFields()
{
    LoggedOnApp app;
    Window w(app);
    auto *fontItem = w.form.findChild<QAction *>(QStringLiteral("N2"));
    const QFont before = w.title()->font();
    fontItem->trigger(); // cancelled
    QCOMPARE(w.title()->font(), before);

    QFont chosen(QStringLiteral("Noto Sans CJK JP"));
    chosen.setPixelSize(21);
    // An answer must be queued before the action runs. With the queue empty, as above, the dialog
    // counts as cancelled.
    app.desktop.fontAnswers.enqueue(chosen);
    fontItem->trigger();
    QCOMPARE(w.title()->font(), chosen);
    QCOMPARE(w.memo()->font(), chosen);
}

void TestMemoRegistration::helpEntries()
{
    LoggedOnApp app;
    Window w(app);
    QVERIFY(showActive(&w.form));
    w.form.findChild<QAction *>(QStringLiteral("Contents1"))->trigger();
    w.form.findChild<QAction *>(QStringLiteral("SearchforHelpOn1"))->trigger();
    // F1 adds no request: there are three inputs, but expected holds only the two from the menu
    // items, in the order triggered.
    QTest::keyClick(w.title(), Qt::Key_F1);
    const QList<HelpRequest> expected{{Help::applicationHelpFile(), HelpRequest::Command::Contents, QString()},
                                      {Help::applicationHelpFile(), HelpRequest::Command::Index, QString()}};
    QCOMPARE(app.desktop.helpRequests, expected);
}

// The class uses Q_OBJECT in a .cpp file, so its moc file has to be included here at the end;
// without it the link lacks the meta-object through which the slots are found.
QTEST_MAIN(TestMemoRegistration)

#include "TestMemoRegistration.moc"
