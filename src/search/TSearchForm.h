#pragma once

#include <QDialog>
#include "dbwidgets/WindowFrame.h"

#include <QFont>
#include <QList>

#include <memory>

namespace Ui {
class TSearchForm;
}
class ClientDataSet;
class GridBinding;
class FieldBinding;
class Session;

// "文書検索": finds documents by keywords, attributes or numbers, lists
// them with the current one's keywords and text, and restores, opens or
// re-edits the current one.
class TSearchForm : public QDialog
{
    Q_OBJECT

public:
    TSearchForm(Session &session, QWidget *owner);
    ~TSearchForm() override;

    // The window as its opener prepares it: owned by owner, datasets given
    // the dataset connection parameters, result buttons off. Not shown yet.
    static std::unique_ptr<TSearchForm> create(Session &session, QWidget *owner);

    ClientDataSet &QDynamic() { return *m_dynamic; }
    ClientDataSet &QShowKeyWords() { return *m_showKeyWords; }

    void FormCreate();
    void SearchByKeyWordButtonClick();
    void SearchByZokuseiButtonClick();
    void SearchByIDButtonClick();
    void KeyWordClearButtonClick();
    void ZokuseiClearButtonClick();
    void IDClearButtonClick();
    // Number fields keep digits and backspace; any other character is
    // cleared (set to a null character).
    void EditFileNumberFirstKeyPress(QChar &Key);
    void EditFileNumberEndKeyPress(QChar &Key);

    void RestoreButtonClick();
    void FileOpenButtonClick();
    void NaiyouHensyuuButtonClick();
    void CloseButtonClick();
    void Exit1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void F1Click();
    void Contents1Click();
    void SearchforHelpOn1Click();
    void FormHelp();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void resultCheck();
    void setResultButtonsEnabled(bool enabled);
    void reopenKeywordList();
    int currentDocumentId() const;
    QString helpTopic() const;
    QList<QWidget *> clipboardFields(WindowFrame::Clipboard command) const;

    GridBinding *m_resultGrid = nullptr;

    std::unique_ptr<Ui::TSearchForm> m_ui;
    Session &m_session;
    ClientDataSet *m_dynamic;
    ClientDataSet *m_showKeyWords;
    FieldBinding *m_fields;
    QFont m_dialogFont; // FontDialog1's font: Tahoma, 16 pixels to start
};
