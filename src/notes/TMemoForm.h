#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>

#include <memory>

namespace Ui {
class TMemoForm;
}
class BoundControls;
class NoteDataSource;
class Session;

// "内容編集": the current note of a search window, edited in that window's
// result row and saved by an explicit update.
class TMemoForm : public QDialog
{
    Q_OBJECT

public:
    // fontSource: the search window's first word field, whose font the
    // title and text take when shown.
    TMemoForm(Session &session, NoteDataSource *dataSource, QWidget *fontSource, QWidget *parent);
    ~TMemoForm() override;

    void FormShow();
    void ReserveButtonClick();
    void TitleExit();
    void CloseButtonClick();
    void T1Click();
    void C1Click();
    void P1Click();
    void N2Click();
    void N4Click();
    void S1Click();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TMemoForm> m_ui;
    Session &m_session;
    BoundControls *m_boundControls;
    QPointer<QWidget> m_fontSource;
    QFont m_FontDialog1;
};
