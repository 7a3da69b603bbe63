#pragma once

#include "registration/RegistrationWindows.h"

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>

namespace Ui {
class TRegistrationForm;
}
class ClientDataSet;
class FieldBinding;
class GridBinding;
class Session;

// "文書属性登録": one stored document's keywords, text block and a look at
// its stored file. Modeless; several may be open, each on its own document.
class TRegistrationForm : public QMainWindow
{
    Q_OBJECT

public:
    TRegistrationForm(Session &session, QWidget *owner);
    ~TRegistrationForm() override;

    // The opening steps, in the order the openers call them.
    void setDatasetConnectionParams();
    void chooseEndButton(RegistrationMode mode);
    void setDocumentFields(int documentId, const QString &fileText);
    void openOnDocument(int documentId);
    // Typing goes to the keyword field, the next thing to fill in.
    void focusKeywordField();

    // Close and open the document row view (the text data editor stored text).
    void reloadDocumentRow();

    ClientDataSet *documentRowView() const { return m_registeredFile; }
    ClientDataSet *keywordList() const { return m_keywordList; }
    // The last copy the desktop opened; empty when there is none.
    QString temporaryCopyPath() const { return m_temporaryCopyPath; }

    void KRegistrationButtonClick();
    void DeleteButtonClick();
    void KeywordEditExit();
    void ParamFileNameExit();
    void ButtonTextFileRegisterClick();
    void FileOpenButton2Click();
    void EndRegistrationButtonClick();
    void CloseButtonClick();
    void Exit1Click();
    void F1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Contents1Click();
    void SearchforHelpOn1Click();
    void FormHelp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> clipboardFields() const;
    int documentNumber() const;
    void reopenKeywordList();
    void endRegistration();

    Session &m_session;
    std::unique_ptr<Ui::TRegistrationForm> m_ui;
    ClientDataSet *m_registeredFile; // QRegisteredFile, data source DSDynamic
    ClientDataSet *m_keywordList;    // QKeywordItiran, data source DSKeyword
    FieldBinding *m_dynamicSource;
    GridBinding *m_keywordGrid;
    QString m_temporaryCopyPath;
    QFont m_dialogFont;
};
