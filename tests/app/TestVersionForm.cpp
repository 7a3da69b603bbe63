/*
 * Tests the version window on its own, for its layout and its picture button, and then as opened
 * from the main window's menu action. That action runs the window modally, so trigger() returns
 * only after the window has closed. A callback handed to whenModalShown() beforehand therefore
 * does the clicking from inside the modal loop. A closed window is hidden, not deleted, and lives
 * until the main window that owns it is destroyed.
 */
#include "ModalDriver.h"
#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"
#include "app/TVersionForm.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

// The version window and its picture button.
class TestVersionForm : public QObject
{
    Q_OBJECT

private slots:
    void windowAndLabels();
    void pictureButton();
    void pressAndReleaseReturnPicture_data();
    void pressAndReleaseReturnPicture();
    void eachOpeningMakesAnotherWindow();

private:
    static QLabel *label(QWidget &form, const char *name)
    {
        return form.findChild<QLabel *>(QString::fromLatin1(name));
    }
};

void TestVersionForm::windowAndLabels()
{
    TVersionForm form;
    QCOMPARE(form.objectName(), QStringLiteral("VersionForm"));
    // Checked first because the title and a label are compared with this same text, and two empty
    // strings would match.
    QVERIFY(!TVersionForm::noticeLine().isEmpty());
    QCOMPARE(form.windowTitle(), TVersionForm::noticeLine());
    QCOMPARE(form.size(), QSize(397, 154));
    QVERIFY(form.findChildren<QMenuBar *>().isEmpty());

    QCOMPARE(label(form, "Label1")->text(), QStringLiteral("文書管理システム\u3000Version 4.1"));
    QCOMPARE(label(form, "Label3")->text(), QStringLiteral("Firebird Version "));
    QCOMPARE(label(form, "Label2")->text(), TVersionForm::noticeLine());
    const QList<std::pair<const char *, QPoint>> places{
        {"Label1", {16, 95}}, {"Label3", {16, 113}}, {"Label2", {16, 133}}};
    for (const auto &[name, place] : places) {
        QLabel *shown = label(form, name);
        QCOMPARE(shown->pos(), place);
        QCOMPARE(shown->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    QLabel *image = label(form, "Image1");
    QCOMPARE(image->geometry(), QRect(16, 8, 289, 73));
    QCOMPARE(image->pixmap().size(), QSize(289, 73));
    // A picture, not an empty frame.
    const QImage banner = image->pixmap().toImage();
    // A pixmap filled with one colour would give the same value at both points.
    QVERIFY(banner.pixelColor(2, 2) != banner.pixelColor(30, 30));
}

void TestVersionForm::pictureButton()
{
    TVersionForm form;
    QLabel *button = label(form, "BtnImage");
    // The label is one pixel wider and higher than its picture of 75 by 25.
    QCOMPARE(button->geometry(), QRect(296, 112, 76, 26));
    QCOMPARE(button->pixmap().size(), QSize(75, 25));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
}

void TestVersionForm::pressAndReleaseReturnPicture_data()
{
    QTest::addColumn<int>("mouseButton");
    // The label is 76 wide, so x = 30 lies on it and x = 120 lies outside.
    QTest::addColumn<QPoint>("releaseAt"); // relative to the pressed picture
    QTest::addColumn<bool>("closes");
    QTest::newRow("left click closes") << int(Qt::LeftButton) << QPoint(30, 10) << true;
    QTest::newRow("left released off the picture") << int(Qt::LeftButton) << QPoint(120, 10) << false;
    QTest::newRow("right button") << int(Qt::RightButton) << QPoint(30, 10) << false;
}

void TestVersionForm::pressAndReleaseReturnPicture()
{
    QFETCH(int, mouseButton);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, closes);
    const auto buttonPressed = Qt::MouseButton(mouseButton);

    TVersionForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel *button = label(form, "BtnImage");
    const QPoint home = button->pos();

    QTest::mousePress(button, buttonPressed, {}, QPoint(30, 10));
    // Either mouse button moves the picture by two pixels each way; the window must stay open
    // until the release.
    QCOMPARE(button->pos(), home + QPoint(2, 2));
    QVERIFY(form.isVisible());

    QTest::mouseRelease(button, buttonPressed, {}, releaseAt);
    // The picture goes back after every release, even one that closes nothing.
    QCOMPARE(button->pos(), home);
    QCOMPARE(form.isVisible(), !closes);
}

void TestVersionForm::eachOpeningMakesAnotherWindow()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    // Held by pointer so that the test can destroy the main window before its own end.
    auto mainForm = std::make_unique<TMainForm>();
    QAction *about = mainForm->findChild<QAction *>(QStringLiteral("About1"));
    QCOMPARE(about->text(), QStringLiteral("バージョン情報(&A)..."));

    QList<QPointer<TVersionForm>> opened;
    for (int opening = 0; opening < 2; ++opening) {
        bool wasModal = false;
        // Has to be set before trigger(), which blocks while the window is open, and set again for
        // each opening.
        whenModalShown([&](QWidget *modal) {
            auto *form = qobject_cast<TVersionForm *>(modal);
            wasModal = form != nullptr;
            opened.append(form);
            // Another modal window is closed as well, since otherwise trigger() would not return
            // and the test would hang instead of failing.
            if (form) // closed by its picture button
                QTest::mouseClick(form->findChild<QLabel *>(QStringLiteral("BtnImage")), Qt::LeftButton, {},
                                  QPoint(30, 10));
            else if (modal)
                modal->close();
        });
        about->trigger();
        QVERIFY(wasModal);
    }

    QCOMPARE(opened.size(), 2);
    // A QPointer turns null when its object is deleted, so these checks show that both closed
    // windows still exist.
    QVERIFY(opened.at(0) && opened.at(1));
    QVERIFY(opened.at(0) != opened.at(1));
    for (const QPointer<TVersionForm> &form : opened) {
        // Being a child of the main window is what ties their deletion to it.
        QCOMPARE(form->parent(), mainForm.get());
        QVERIFY(!form->isVisible());
    }
    QCOMPARE(mainForm->findChildren<TVersionForm *>().size(), 2);
    QVERIFY(desktop.errors.isEmpty());

    // They go with the main window.
    mainForm.reset();
    QVERIFY(!opened.at(0) && !opened.at(1));
}

QTEST_MAIN(TestVersionForm)

#include "TestVersionForm.moc"
