#pragma once

#include <QDialog>
#include <QFont>
#include <QList>

#include <memory>

namespace Ui {
class TMemoSearchForm;
}
class BoundControls;
class ClientDataSet;
class NoteDataSource;
class Session;

// "情報検索": notes found by up to three title words, newest first; the
// current one is shown and opened for editing.
class TMemoSearchForm : public QDialog
{
    Q_OBJECT

public:
    TMemoSearchForm(Session &session, QWidget *parent);
    ~TMemoSearchForm() override;

    // SimpleDataSet1 to SimpleDataSet3, for one, two and three words.
    QList<ClientDataSet *> dataSets() const;
    NoteDataSource *DataSource1() const { return m_DataSource1; }

    void titleSearchButtonClick();
    void KeyWordClearButtonClick();
    void ShowDataButtonClick();
    void DBMemo1DblClick();
    void FormActivate();
    void FormKeyPress(char16_t &Key);
    void CloseButtonClick();
    void T1Click();
    void C1Click();
    void P1Click();
    void N2Click();
    void Contents1Click();
    void SearchforHelpOn1Click();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QWidget *> resultAndWordFields() const;

    std::unique_ptr<Ui::TMemoSearchForm> m_ui;
    Session &m_session;
    ClientDataSet *m_SimpleDataSet1;
    ClientDataSet *m_SimpleDataSet2;
    ClientDataSet *m_SimpleDataSet3;
    NoteDataSource *m_DataSource1;
    BoundControls *m_boundControls;
    QFont m_FontDialog1;
    bool m_keyPreview = false;
};
