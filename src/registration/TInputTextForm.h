#pragma once

#include <QFont>
#include <QMainWindow>
#include <QPointer>

#include <memory>

namespace Ui {
class TInputTextForm;
}
class Session;
class TRegistrationForm;

// "テキストデータ編集": the one place where a document's text block is
// written. Opened by a registration window (its opener), modeless; a closed
// editor is gone, each "テキスト編集" makes a new one.
class TInputTextForm : public QMainWindow
{
    Q_OBJECT

public:
    TInputTextForm(Session &session, TRegistrationForm *opener);
    ~TInputTextForm() override;

    void setText(const QString &text);
    void setDocumentFields(const QString &documentNumberText, const QString &fileText);

    void TextTourokuButtonClick();
    void Button1Click();
    void Exit1Click();
    void F1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Contents1Click();
    void SearchforHelpOn1Click();

private:
    void bringOpenerToFront();

    Session &m_session;
    QPointer<TRegistrationForm> m_opener;
    std::unique_ptr<Ui::TInputTextForm> m_ui;
    QFont m_dialogFont;
};
