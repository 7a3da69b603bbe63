#pragma once

#include "connection/ConnectionParams.h"

#include <QImage>
#include <QMutex>
#include <QWaitCondition>
#include <QWidget>

#include <thread>

class ClientDataSet;
class Connection;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;

// A picture of a stored document beside a window's fields: the pages of a
// PDF, an image, the start of a text; other types their icon and name.
// The file is read and drawn on a thread of its own (drawn by the
// extraction child, under its limits); moving between rows only asks for
// the newest document, so it never holds the window up. A page fills the
// pane's width and scrolls; a click or Return opens it large (zoomable)
// in a window of its own, without a copy of the file.
class DocumentPreview : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentPreview(QWidget *parent = nullptr);
    ~DocumentPreview() override;

    // Shows that document of the database the parameters name (copied),
    // at page (counted from 0).
    void showDocument(const ConnectionParams &params, int documentId, int page = 0);
    // Turns to page of documentId when that is the document shown or asked for.
    void showPageOf(int documentId, int page);
    // Shows the document of rows' current row (its ID) as the row moves,
    // from the database of connection; nothing while there is no row or
    // the rows are closed.
    void follow(ClientDataSet &rows, const Connection &connection);
    void clear();
    void nextPage();
    void previousPage();
    // The page's width is the pane's times zoom (large: scrolls sideways).
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    double zoom() const { return m_zoom; }
    // Whether a click opens the large view (the large view itself: no).
    void setOpensLarge(bool opens);
    // Opens the document shown, at its page, in a large window of its own;
    // nothing while no document is shown.
    void openLarge();

    // What is shown, for tests and the caption.
    int documentId() const { return m_shownId; }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    bool hasPicture() const;
    QString caption() const;
    // Waits until the newest request is shown; false after timeoutMs.
    bool waitUntilShown(int timeoutMs);

signals:
    void shown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Request
    {
        ConnectionParams params;
        int id = 0;
        int page = 0;
        QSize size;
        quint64 generation = 0;
    };
    struct Outcome
    {
        int id = 0;
        int page = 0;
        int pageCount = 0;
        QImage image;
        QString text;       // start of a text file
        QString fileName;
        QString state;      // the content text's state, when not read
        quint64 generation = 0;
    };
    void request(int page);
    void run();
    static Outcome render(Connection &connection, const Request &request);
    void present(const Outcome &outcome);
    void showEmpty();
    void fitPicture();
    void redrawIfWider();
    int pictureWidth() const;

    QStackedWidget *m_pages;
    QScrollArea *m_scroll;
    QLabel *m_picture;
    QPlainTextEdit *m_text;
    QLabel *m_caption;
    QToolButton *m_previous;
    QToolButton *m_next;
    QTimer *m_delay;

    ConnectionParams m_params;
    int m_wantedId = 0;
    int m_shownId = 0;
    int m_page = 0;
    int m_pageCount = 0;
    int m_startPage = 0;
    double m_zoom = 1.0;
    int m_requestedWidth = 0; // pixels, of the newest request
    bool m_opensLarge = true;
    QPoint m_pressedAt;
    QImage m_image;

    QMutex m_lock;
    QWaitCondition m_wake;
    QWaitCondition m_done;
    Request m_pending;
    bool m_hasPending = false;
    bool m_stop = false;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    std::thread m_thread;
};
