#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ContentSearchPage;
}
class ClientDataSet;
class QLineEdit;
class Session;

// "本文検索": the search window's page that finds documents by the words
// inside their files and text blocks. It fills the window's result grid
// (best first, then newest) and shows, for the current row, the lines
// around each match with the match highlighted.
class ContentSearchPage : public QWidget
{
    Q_OBJECT

public:
    explicit ContentSearchPage(QWidget *parent = nullptr);
    ~ContentSearchPage() override;

    // The window's session and result dataset; called once by the window.
    void attach(Session &session, ClientDataSet &result);

    // The query field, which the window's clipboard commands serve too.
    QLineEdit *queryField() const;

    void SearchByContentButtonClick();
    void ContentClearButtonClick();

signals:
    // The result now holds this page's search.
    void searched();
    // The first match in the current row's file is on page (from 1).
    void matchShown(int documentId, int page);

private:
    void showSnippets();

    std::unique_ptr<Ui::ContentSearchPage> m_ui;
    Session *m_session = nullptr;
    ClientDataSet *m_result = nullptr;
    QString m_lastQuery;
    bool m_lastFoldKana = false;
};
