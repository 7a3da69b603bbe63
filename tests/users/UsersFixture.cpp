/*
 * Builds the connected main window that the user tests share and gives them helpers to type, click
 * and read fields and rows. The modal helpers pass through runInModal: it registers a callback and
 * clicks the opening button, and that click returns only after the callback has run and the window
 * is closed.
 */
#include "UsersFixture.h"

#include "ModalDriver.h"

#include "connection/Statement.h"
#include "users/TLogOnForm.h"
#include "users/TUserRegistryForm.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

ConnectedMainWindow::ConnectedMainWindow()
{
    // Settings are written before the form connects. Clearing the desktop afterwards drops
    // whatever connecting recorded, so tests compare messages from an empty start.
    db.writeConnectionSettings();
    main = std::make_unique<TMainForm>();
    main->show();
    press(main.get(), "ConnectButton");
    desktop.clear();
}

QPushButton *ConnectedMainWindow::button(const char *name) const
{
    return main->findChild<QPushButton *>(QString::fromLatin1(name));
}

QLineEdit *ConnectedMainWindow::userNameField() const
{
    return main->findChild<QLineEdit *>(QStringLiteral("UserName"));
}

namespace {

template <class Form>
void runInModal(QPushButton *opener, const std::function<void(Form &)> &action)
{
    bool ran = false;
    // Registered before the click, which blocks while the modal window runs; the locals captured
    // by reference therefore outlive the callback.
    whenModalShown([&](QWidget *modal) {
        ran = true;
        auto *form = qobject_cast<Form *>(modal);
        if (!form) {
            // A window of another type is closed without running the action, or the click would
            // not return.
            if (modal)
                modal->close();
            return;
        }
        action(*form);
        if (form->isVisible())
            form->close();
    });
    opener->click();
    QVERIFY2(ran, "the window did not open modally");
}

} // namespace

void ConnectedMainWindow::withUserRegistry(const std::function<void(TUserRegistryForm &)> &action)
{
    runInModal<TUserRegistryForm>(button("UserRegistrationButton"), action);
}

void ConnectedMainWindow::withLogOn(const std::function<void(TLogOnForm &)> &action)
{
    runInModal<TLogOnForm>(button("LogOnButton"), action);
}

void pressLogOn(TMainForm &main, const std::function<void(TLogOnForm &)> &action)
{
    runInModal<TLogOnForm>(main.findChild<QPushButton *>(QStringLiteral("LogOnButton")), action);
}

std::unique_ptr<TMainForm> connectSecondWorkstation()
{
    // Writes no connection settings itself, so a ConnectedMainWindow must have done so before.
    auto main = std::make_unique<TMainForm>();
    main->show();
    press(main.get(), "ConnectButton");
    return main;
}

void type(QWidget *parent, const char *field, const QString &text)
{
    auto *edit = parent->findChild<QLineEdit *>(QString::fromLatin1(field));
    QVERIFY2(edit, field);
    edit->setFocus();
    edit->clear();
    // Empty text counts as ASCII: nothing is typed and the field stays cleared.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    // Qt Test types ASCII only; other text arrives as an input method or a
    // paste would bring it.
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

void press(QWidget *parent, const char *buttonName)
{
    auto *button = parent->findChild<QPushButton *>(QString::fromLatin1(buttonName));
    QVERIFY2(button, buttonName);
    QVERIFY2(button->isEnabled(), buttonName);
    QTest::mouseClick(button, Qt::LeftButton);
}

QString fieldText(QWidget *parent, const char *field)
{
    auto *edit = parent->findChild<QLineEdit *>(QString::fromLatin1(field));
    // The marker makes a comparison fail with a readable value instead of a crash on null.
    return edit ? edit->text() : QStringLiteral("<no field>");
}

void addUser(TestDatabase &db, const QString &userName, const QString &password, const QString &name)
{
    QCOMPARE(UserQueries::registerUser(db.check(), userName, password, name, QDate::currentDate()),
             UserQueries::Registration::Registered);
}

QVariant userColumn(TestDatabase &db, const QString &userName, const QString &column)
{
    Statement query(db.check());
    // A column name cannot be bound as a parameter, so it is put into the SQL text; the user name
    // is bound.
    query.setSql(QStringLiteral("select %1 from user_registry where user_name = :n").arg(column));
    query.setParam(QStringLiteral("n"), userName);
    query.open();
    return query.isEmpty() ? QVariant(QStringLiteral("<no row>")) : query.value(column);
}

int userCount(TestDatabase &db)
{
    return db.scalar(QStringLiteral("select count(*) from user_registry")).toInt();
}
