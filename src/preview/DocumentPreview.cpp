/*
 * Draws the chosen document off the window's thread and shows the result in one pane. showDocument
 * starts a short timer, whose timeout calls request, which puts a single job in m_pending and
 * wakes the worker. The worker's run takes the job, render reads the stored file and makes a
 * picture or text, and present is queued back to the window's thread. The job slot, the stop flag
 * and the generation numbers are shared under m_lock; widgets are touched on the window's thread
 * alone. Each new request raises m_generation, and present drops a result whose number is no
 * longer the newest.
 */
#include "preview/DocumentPreview.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "preview/PreviewViewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Row changes closer together than this ask only for the last one.
constexpr int kDelayMs = 120;
// The start of a text shown.
constexpr int kTextChars = 1500;
// A page is drawn at most this many times as high as wide.
constexpr int kTallestPage = 4;
// Zoom moves by a factor, so the steps from 1.0 are 1.25, 1.5625 and so on up to about 3.81; the
// next would be about 4.77 and is held at 4.0. Going down, 0.512 is followed by 0.5.
constexpr double kLeastZoom = 0.5;
constexpr double kMostZoom = 4.0;
constexpr double kZoomStep = 1.25;

// Set as the text view's placeholder, so it appears whenever that view is shown empty; showEmpty
// needs only to clear the text.
const QString kEmptyText =
    QStringLiteral("文書を選ぶと、ここにその中身（PDF のページ、画像、テキストの始め）が表示されます。"
                   "クリックすると大きく表示します。");

// 10 seconds, 1 GiB of memory and 32 MiB of output. render hands these limits to the drawing and,
// separately, to the text extraction that may follow it.
ContentExtraction::Limits previewLimits()
{
    ContentExtraction::Limits limits;
    limits.seconds = 10;
    limits.memoryBytes = qint64(1024) * 1024 * 1024;
    limits.outputBytes = qint64(32) * 1024 * 1024;
    return limits;
}

// Gives an empty string when the text was extracted, and present then leaves the caption without a
// second line.
QString stateText(ContentExtraction::State state, const QString &reason)
{
    switch (state) {
    case ContentExtraction::State::Waiting: return QStringLiteral("本文: 抽出待ち");
    case ContentExtraction::State::Failed: return QStringLiteral("本文: 抽出失敗 (%1)").arg(reason);
    case ContentExtraction::State::NoText: return QStringLiteral("本文: なし");
    case ContentExtraction::State::Text: break;
    }
    return QString();
}

} // namespace

DocumentPreview::DocumentPreview(QWidget *parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget(this))
    , m_scroll(new QScrollArea(this))
    , m_picture(new QLabel(this))
    , m_text(new QPlainTextEdit(this))
    , m_caption(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_delay(new QTimer(this))
{
    // The pane takes the keyboard itself, while the scroll area and the text view are set to
    // NoFocus, so page and zoom keys arrive in keyPressEvent instead of scrolling a child.
    setFocusPolicy(Qt::StrongFocus);
    m_picture->setObjectName(QStringLiteral("PreviewPicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setTextFormat(Qt::PlainText);
    // The page is as wide as the pane and scrolls down; wider when zoomed.
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setWidget(m_picture);
    // fitPicture sets the label's size by hand. A resizable widget would be stretched to the
    // viewport, and a zoomed page could not keep its own width.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setMinimumSize(80, 80);
    // Ignored size policies keep a wide page or long text from pushing the window's layout apart;
    // the pane takes whatever room it is given.
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_text->setObjectName(QStringLiteral("PreviewText"));
    m_text->setReadOnly(true);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setPlaceholderText(kEmptyText);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pages->addWidget(m_scroll);
    m_pages->addWidget(m_text);
    m_pages->setCurrentWidget(m_text);
    // Mouse events go to the viewports of the scroll area and the text view, not to those widgets
    // themselves, so the filter sits on the viewports.
    for (QWidget *clickable : std::initializer_list<QWidget *>{m_picture, m_scroll->viewport(), m_text->viewport()})
        clickable->installEventFilter(this);
    m_caption->setObjectName(QStringLiteral("PreviewCaption"));
    m_caption->setWordWrap(true);
    m_previous->setObjectName(QStringLiteral("PreviewPriorPage"));
    m_previous->setText(QStringLiteral("◀"));
    m_previous->setToolTip(QStringLiteral("前のページ (PageUp)"));
    m_next->setObjectName(QStringLiteral("PreviewNextPage"));
    m_next->setText(QStringLiteral("▶"));
    m_next->setToolTip(QStringLiteral("次のページ (PageDown)"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_previous);
    buttons->addWidget(m_caption, 1);
    buttons->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    m_delay->setSingleShot(true);
    m_delay->setInterval(kDelayMs);
    // m_page is read when the timer fires, so a page set during the wait is the one drawn.
    connect(m_delay, &QTimer::timeout, this, [this] { request(m_page); });
    connect(m_previous, &QToolButton::clicked, this, &DocumentPreview::previousPage);
    connect(m_next, &QToolButton::clicked, this, &DocumentPreview::nextPage);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    setOpensLarge(true);
    // Started last, when the members that run uses are ready.
    m_thread = std::thread([this] { run(); });
}

DocumentPreview::~DocumentPreview()
{
    {
        // The flag is set under the lock, so the worker cannot check it, miss the wake and then
        // sleep for good.
        QMutexLocker lock(&m_lock);
        m_stop = true;
        m_wake.wakeAll();
    }
    // The worker looks at m_stop between jobs, so this waits for a drawing in progress. The thread
    // must end before the members it uses go, and destroying a joinable std::thread would end the
    // program.
    m_thread.join();
}

void DocumentPreview::showDocument(const ConnectionParams &params, int documentId, int page)
{
    // Asking again for the document already waited for changes just its page and does not push the
    // timer back.
    if (documentId == m_wantedId && m_delay->isActive()) {
        m_page = page;
        return;
    }
    m_params = params;
    m_wantedId = documentId;
    m_page = page;
    // Asked for once the rows stop moving.
    {
        // Outdates a drawing still on its way, which would otherwise appear during the wait for
        // the new document. What is on screen stays until the new result comes.
        QMutexLocker lock(&m_lock);
        ++m_generation;
    }
    m_delay->start();
}

// With page 2 of document 7 shown, (7, 2) does nothing, (7, 5) asks for a drawing and (8, 0) is
// ignored. When document 7 has been requested but is not shown yet, the new request takes the
// place of the old one.
void DocumentPreview::showPageOf(int documentId, int page)
{
    if (documentId == 0 || documentId != m_wantedId || page < 0)
        return;
    if (m_delay->isActive())
        m_page = page; // asked for with the document
    else if (page != m_page || m_shownId != documentId)
        request(page);
}

// Also chooses the keys: Return, Enter and Space open the large view when this is on, and the zoom
// keys work when it is off. The text view gets the hint but keeps its own cursor, since text can
// be selected there.
void DocumentPreview::setOpensLarge(bool opens)
{
    m_opensLarge = opens;
    const Qt::CursorShape shape = opens ? Qt::PointingHandCursor : Qt::ArrowCursor;
    m_picture->setCursor(shape);
    m_scroll->viewport()->setCursor(shape);
    const QString hint = opens ? QStringLiteral("クリックか Enter キーで大きく表示します") : QString();
    m_picture->setToolTip(hint);
    m_scroll->viewport()->setToolTip(hint);
    m_text->viewport()->setToolTip(hint);
}

void DocumentPreview::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kLeastZoom, kMostZoom);
    // Reached at either limit too: the clamped value equals the current one, and no needless
    // drawing is asked for.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // Stretches the picture at hand at once, so the zoom is seen before the sharper drawing
    // arrives.
    fitPicture();
    // Drawn again at the new width once the keys rest.
    if (m_shownId != 0 && !m_image.isNull())
        m_delay->start();
}

void DocumentPreview::zoomIn() { setZoom(m_zoom * kZoomStep); }

void DocumentPreview::zoomOut() { setZoom(m_zoom / kZoomStep); }

void DocumentPreview::openLarge()
{
    if (m_shownId == 0)
        return;
    auto *viewer = new PreviewViewer(window());
    viewer->showDocument(m_params, m_shownId, m_page);
}

void DocumentPreview::follow(ClientDataSet &rows, const Connection &connection)
{
    // Connection parameters are read at each row change, not now, so connection must live as long
    // as rows can send the signal. The row current at this call is not shown until the row
    // changes.
    connect(&rows, &ClientDataSet::currentRowChanged, this, [this, &rows, &connection](int row) {
        if (row < 0)
            clear();
        else
            showDocument(connection.params(), rows.fieldValue(QStringLiteral("ID")).toInt());
    });
    connect(&rows, &ClientDataSet::closed, this, &DocumentPreview::clear);
}

void DocumentPreview::clear()
{
    m_delay->stop();
    {
        // Drops the job not yet taken and outdates the one being drawn, so neither can fill the
        // pane again after it was emptied.
        QMutexLocker lock(&m_lock);
        ++m_generation;
        m_hasPending = false;
    }
    m_wantedId = 0;
    m_shownId = 0;
    m_pageCount = 0;
    m_image = QImage();
    showEmpty();
    m_caption->clear();
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
}

// m_page moves on when the result is presented, not here. A second press before that asks for the
// same page again, and a page past the end is never asked for.
void DocumentPreview::nextPage()
{
    if (m_shownId != 0 && m_page + 1 < m_pageCount)
        request(m_page + 1);
}

void DocumentPreview::previousPage()
{
    if (m_shownId != 0 && m_page > 0)
        request(m_page - 1);
}

bool DocumentPreview::hasPicture() const { return !m_image.isNull(); }

QString DocumentPreview::caption() const { return m_caption->text(); }

bool DocumentPreview::waitUntilShown(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The timer and the queued call to present both need the event loop. The lock is taken
        // after the events have run, because present takes it as well and the mutex is not
        // recursive.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QMutexLocker lock(&m_lock);
        if (!m_delay->isActive() && !m_hasPending && m_shownGeneration == m_generation)
            return true;
    }
    return false;
}

// Keys not used in the current mode go to the base class, which lets the parent widget have them.
void DocumentPreview::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_PageDown)
        nextPage();
    else if (key == Qt::Key_PageUp)
        previousPage();
    else if (m_opensLarge && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
        openLarge();
    else if (!m_opensLarge && (key == Qt::Key_Plus || key == Qt::Key_Equal))
        zoomIn();
    else if (!m_opensLarge && key == Qt::Key_Minus)
        zoomOut();
    else if (!m_opensLarge && key == Qt::Key_0)
        setZoom(1.0);
    else
        QWidget::keyPressEvent(event);
}

bool DocumentPreview::eventFilter(QObject *watched, QEvent *event)
{
    // A click, not a drag that selects text.
    if (event->type() == QEvent::MouseButtonPress) {
        // The press is only noted and still reaches the widget, so selecting text works. With a
        // drag distance of 10, a release 4 across and 5 down from here (9 in all) is a click; 6
        // and 5 (11) is a drag.
        m_pressedAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease && m_opensLarge) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && (mouse->globalPosition().toPoint() - m_pressedAt).manhattanLength()
                   < QApplication::startDragDistance()) {
            setFocus(Qt::MouseFocusReason);
            openLarge();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPicture();
    redrawIfWider();
}

// The 10 percent margin keeps small size changes from causing new drawings: after a request at 800
// pixels, 860 is stretched and 900 is drawn again. The new request records the new width, so the
// call from present does not repeat itself endlessly. A narrower pane just scales the picture
// down.
void DocumentPreview::redrawIfWider()
{
    // A pane grown beyond the width last asked for gets its page drawn
    // again, sharp (also when it grew while that drawing was on its way).
    if (m_shownId != 0 && !m_image.isNull() && pictureWidth() * devicePixelRatioF() > m_requestedWidth * 1.1)
        m_delay->start();
}

int DocumentPreview::pictureWidth() const
{
    // The stack sizes only the page it shows: the picture's page takes the
    // stack's size before anything is measured on it.
    if (m_scroll->size() != m_pages->size())
        m_scroll->resize(m_pages->size());
    // The vertical scroll bar is always there, so this width never changes
    // with the page's height.
    const int pane = m_scroll->maximumViewportSize().width();
    // In device-independent pixels: a pane of 600 at zoom 1.25 gives 750. The floor of 40 keeps a
    // collapsed pane from asking for an image of no width.
    return std::max(40, int(pane * m_zoom));
}

void DocumentPreview::fitPicture()
{
    if (m_image.isNull()) {
        // The type's icon in the middle of the pane.
        m_picture->resize(m_scroll->viewport()->size());
        return;
    }
    // Scaling starts from m_image each time, so repeated resizing does not blur the page further.
    // At a ratio of 2, a width of 600 gives a pixmap of 1200 pixels that still takes up 600 on
    // screen.
    const qreal ratio = devicePixelRatioF();
    QPixmap page = QPixmap::fromImage(m_image.scaledToWidth(int(pictureWidth() * ratio), Qt::SmoothTransformation));
    page.setDevicePixelRatio(ratio);
    m_picture->setPixmap(page);
    m_picture->resize(page.deviceIndependentSize().toSize());
}

void DocumentPreview::showEmpty()
{
    m_picture->clear();
    m_text->clear();
    m_pages->setCurrentWidget(m_text);
}

// m_pending holds one job, so a request replaces an older one the worker has not taken. A width of
// 600 pixels is sent as a box of 600 by 2400, leaving room for tall pages. m_page stays as it is
// until the result is presented.
void DocumentPreview::request(int page)
{
    if (m_wantedId == 0)
        return;
    // This request stands for any that was waiting (drawn at today's width).
    m_delay->stop();
    QMutexLocker lock(&m_lock);
    const int width = int(pictureWidth() * devicePixelRatioF());
    m_requestedWidth = width;
    m_pending = {m_params, m_wantedId, page, QSize(width, width * kTallestPage), ++m_generation};
    m_hasPending = true;
    m_wake.wakeAll();
}

void DocumentPreview::run()
{
    std::unique_ptr<Connection> connection;
    QString connectedTo;
    for (;;) {
        Request job;
        {
            QMutexLocker lock(&m_lock);
            // A loop, since a wait can return without a wake. The lock is let go while waiting and
            // is not held while drawing, so the window can leave new requests meanwhile.
            while (!m_hasPending && !m_stop)
                m_wake.wait(&m_lock);
            if (m_stop)
                break;
            job = m_pending;
            m_hasPending = false;
        }
        const QString database = job.params.value(QStringLiteral("Database"));
        // The connection is kept from job to job and replaced when the database name differs;
        // other changed parameters alone do not replace it.
        if (!connection || connectedTo != database) {
            connection = std::make_unique<Connection>(QStringLiteral("PREVIEW"));
            connection->params() = job.params;
            connectedTo = database;
        }
        Outcome outcome;
        // An exception leaving the thread's function would end the program. Here the connection is
        // closed, the next job opens it again, and the result carries just the document's number,
        // which present shows as a plain file icon.
        try {
            connection->open();
            outcome = render(*connection, job);
        } catch (const std::exception &) {
            connection->close();
            outcome.id = job.id;
        }
        outcome.generation = job.generation;
        // Widgets belong to the window's thread, so the result is copied into a call queued there.
        QMetaObject::invokeMethod(this, [this, outcome] { present(outcome); }, Qt::QueuedConnection);
    }
}

// Runs on the worker's thread and is static, so it cannot touch the widget. An early return gives
// an outcome without picture or text, which present shows as an icon.
DocumentPreview::Outcome DocumentPreview::render(Connection &connection, const Request &request)
{
    using namespace FirebirdClient;
    Outcome outcome;
    outcome.id = request.id;
    outcome.page = request.page;
    ContentExtraction::WorkFolder dir;
    const QString path = dir.filePath(QStringLiteral("stored"));
    {
        // This block ends the transaction and closes the file before the drawing starts. Closing
        // writes out buffered data, without which the file opened again by its path could be
        // incomplete.
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
            return outcome;
        Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
        PreparedStatement query(transaction, QStringLiteral("select DATA_FILE, FILE_NAME from DOCUMENTS where ID = :ID"));
        ParameterValues params;
        params.set(QStringLiteral("ID"), request.id);
        query.execute(params);
        if (!query.fetch())
            return outcome;
        outcome.fileName = query.value(1).toString();
        // The blob is written out piece by piece as it is read, so a large file is not gathered in
        // memory here. A null blob leaves an empty file.
        if (!query.isNull(0)) {
            BlobReader reader(transaction, query.blobId(0));
            reader.readAll([&file](const char *data, qsizetype size) { file.write(data, size); });
        }
    }
    if (ContentIndex::available(connection)) {
        QString reason;
        const auto state = ContentIndex::state(connection, request.id, &reason);
        outcome.state = stateText(state, reason);
    }
    // Used when the request's size is empty or invalid.
    const QSize size = request.size.isValid() && !request.size.isEmpty() ? request.size : QSize(240, 320);
    const auto rendered = ContentExtraction::renderFile(path, outcome.fileName, request.page, size, previewLimits());
    if (!rendered.image.isNull()) {
        outcome.image = rendered.image;
        outcome.pageCount = rendered.pageCount;
        return outcome;
    }
    // No picture: the start of its text, when it is a text.
    const QString suffix = QFileInfo(outcome.fileName).suffix().toLower();
    static const QStringList textTypes = {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("md"), QStringLiteral("log"),
                                          QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("rtf"), QStringLiteral("xml")};
    // Judged by the stored name's ending alone, in lower case, so "A.TXT" counts. Other types skip
    // the extraction and get their icon.
    if (textTypes.contains(suffix)) {
        const auto extracted = ContentExtraction::extractFile(path, outcome.fileName, previewLimits());
        if (extracted.state == ContentExtraction::State::Text)
            outcome.text = extracted.text.left(kTextChars);
    }
    return outcome;
}

void DocumentPreview::present(const Outcome &outcome)
{
    {
        QMutexLocker lock(&m_lock);
        // The check and the record are made under one lock, and waitUntilShown compares the same
        // two numbers.
        if (outcome.generation != m_generation)
            return; // a newer document or page was asked for meanwhile
        m_shownGeneration = outcome.generation;
    }
    m_shownId = outcome.id;
    m_page = outcome.page;
    m_pageCount = outcome.pageCount;
    m_image = outcome.image;
    QString caption = outcome.fileName;
    // Pages count from 0 inside and from 1 on screen: page 2 of 5 reads "3 / 5". The state goes on
    // a second line, which the large window leaves out of its title.
    if (m_pageCount > 1)
        caption += QStringLiteral("  %1 / %2 ページ").arg(m_page + 1).arg(m_pageCount);
    if (!outcome.state.isEmpty())
        caption += QLatin1Char('\n') + outcome.state;
    m_caption->setText(caption);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < m_pageCount);
    if (!m_image.isNull()) {
        m_pages->setCurrentWidget(m_scroll);
        fitPicture();
        redrawIfWider();
    } else if (!outcome.text.isEmpty()) {
        m_picture->clear();
        m_text->setPlainText(outcome.text);
        m_pages->setCurrentWidget(m_text);
    } else {
        // Its type's icon and name.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(outcome.fileName, QMimeDatabase::MatchExtension);
        // The type comes from the name alone, as the work file is gone by now. The icon falls back
        // from the exact type to its general kind, then to the style's file icon.
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        m_text->clear();
        m_pages->setCurrentWidget(m_scroll);
        m_picture->setPixmap(icon.pixmap(64, 64));
        // Without an image this sizes the label to the viewport, which centres the icon.
        fitPicture();
    }
    emit shown();
}
