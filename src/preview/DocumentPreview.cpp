#include "preview/DocumentPreview.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include <memory>

namespace {

// Row changes closer together than this ask only for the last one.
constexpr int kDelayMs = 120;
// The start of a text shown.
constexpr int kTextChars = 1500;

ContentExtraction::Limits previewLimits()
{
    ContentExtraction::Limits limits;
    limits.seconds = 10;
    limits.memoryBytes = qint64(1024) * 1024 * 1024;
    limits.outputBytes = qint64(32) * 1024 * 1024;
    return limits;
}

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
    , m_picture(new QLabel(this))
    , m_caption(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_delay(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_picture->setObjectName(QStringLiteral("PreviewPicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_picture->setMinimumSize(80, 80);
    m_picture->setWordWrap(true);
    m_picture->setTextFormat(Qt::PlainText);
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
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
    layout->addWidget(m_picture, 1);
    layout->addLayout(buttons);
    m_delay->setSingleShot(true);
    m_delay->setInterval(kDelayMs);
    connect(m_delay, &QTimer::timeout, this, [this] { request(m_page); });
    connect(m_previous, &QToolButton::clicked, this, &DocumentPreview::previousPage);
    connect(m_next, &QToolButton::clicked, this, &DocumentPreview::nextPage);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    m_thread = std::thread([this] { run(); });
}

DocumentPreview::~DocumentPreview()
{
    {
        QMutexLocker lock(&m_lock);
        m_stop = true;
        m_wake.wakeAll();
    }
    m_thread.join();
}

void DocumentPreview::showDocument(const ConnectionParams &params, int documentId)
{
    if (documentId == m_wantedId && m_delay->isActive())
        return;
    m_params = params;
    m_wantedId = documentId;
    m_page = 0;
    // Asked for once the rows stop moving.
    {
        QMutexLocker lock(&m_lock);
        ++m_generation;
    }
    m_delay->start();
}

void DocumentPreview::follow(ClientDataSet &rows, const Connection &connection)
{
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
        QMutexLocker lock(&m_lock);
        ++m_generation;
        m_hasPending = false;
    }
    m_wantedId = 0;
    m_shownId = 0;
    m_pageCount = 0;
    m_image = QImage();
    m_picture->clear();
    m_caption->clear();
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
}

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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QMutexLocker lock(&m_lock);
        if (!m_delay->isActive() && !m_hasPending && m_shownGeneration == m_generation)
            return true;
    }
    return false;
}

void DocumentPreview::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_PageDown)
        nextPage();
    else if (event->key() == Qt::Key_PageUp)
        previousPage();
    else
        QWidget::keyPressEvent(event);
}

void DocumentPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_image.isNull())
        m_picture->setPixmap(QPixmap::fromImage(m_image).scaled(m_picture->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DocumentPreview::request(int page)
{
    if (m_wantedId == 0)
        return;
    QMutexLocker lock(&m_lock);
    m_pending = {m_params, m_wantedId, page, m_picture->size() * devicePixelRatioF(), ++m_generation};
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
            while (!m_hasPending && !m_stop)
                m_wake.wait(&m_lock);
            if (m_stop)
                break;
            job = m_pending;
            m_hasPending = false;
        }
        const QString database = job.params.value(QStringLiteral("Database"));
        if (!connection || connectedTo != database) {
            connection = std::make_unique<Connection>(QStringLiteral("PREVIEW"));
            connection->params() = job.params;
            connectedTo = database;
        }
        Outcome outcome;
        try {
            connection->open();
            outcome = render(*connection, job);
        } catch (const std::exception &) {
            connection->close();
            outcome.id = job.id;
        }
        outcome.generation = job.generation;
        QMetaObject::invokeMethod(this, [this, outcome] { present(outcome); }, Qt::QueuedConnection);
    }
}

DocumentPreview::Outcome DocumentPreview::render(Connection &connection, const Request &request)
{
    using namespace FirebirdClient;
    Outcome outcome;
    outcome.id = request.id;
    outcome.page = request.page;
    ContentExtraction::WorkFolder dir;
    const QString path = dir.filePath(QStringLiteral("stored"));
    {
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
        if (outcome.generation != m_generation)
            return; // a newer document or page was asked for meanwhile
        m_shownGeneration = outcome.generation;
    }
    m_shownId = outcome.id;
    m_page = outcome.page;
    m_pageCount = outcome.pageCount;
    m_image = outcome.image;
    QString caption = outcome.fileName;
    if (m_pageCount > 1)
        caption += QStringLiteral("  %1 / %2 ページ").arg(m_page + 1).arg(m_pageCount);
    if (!outcome.state.isEmpty())
        caption += QLatin1Char('\n') + outcome.state;
    m_caption->setText(caption);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < m_pageCount);
    if (!m_image.isNull()) {
        m_picture->setPixmap(QPixmap::fromImage(m_image).scaled(m_picture->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else if (!outcome.text.isEmpty()) {
        m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_picture->setText(outcome.text);
    } else {
        // Its type's icon and name.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(outcome.fileName, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setPixmap(icon.pixmap(64, 64));
    }
    if (!m_image.isNull() || outcome.text.isEmpty())
        m_picture->setAlignment(Qt::AlignCenter);
    emit shown();
}
