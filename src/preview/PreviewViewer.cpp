/*
 * Wraps a DocumentPreview in a window of its own, turned to its zooming mode. The buttons pass
 * straight on to that pane, which does the loading and drawing with its own thread and connection.
 * When the pane reports a result, showCaption takes the title from its caption.
 */
#include "preview/PreviewViewer.h"
#include "ui_PreviewViewer.h"

#include "desktop/Guard.h"
#include "preview/DocumentPreview.h"

#include <QGuiApplication>
#include <QScreen>

PreviewViewer::PreviewViewer(QWidget *owner)
    : QDialog(owner)
    , m_ui(std::make_unique<Ui::PreviewViewer>())
{
    m_ui->setupUi(this);
    // DocumentPreview::openLarge keeps no pointer to the window, so closing it has to delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // Turns on the zoom keys and keeps a click here from opening yet another large window.
    m_ui->LargePreview->setOpensLarge(false);
    // Most of the screen's height, a page's proportions wide.
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a free area of 1920 by 1040 the height is 936 and the width 936 * 3 / 4 + 40 = 742.
        // On one 600 wide, the limit of nine tenths gives 540.
        const int height = area.height() * 9 / 10;
        resize(std::min(area.width() * 9 / 10, height * 3 / 4 + 40), height);
        move(area.center() - rect().center());
    }
    connect(m_ui->ZoomInButton, &QPushButton::clicked, this, guarded(this, &PreviewViewer::ZoomInButtonClick));
    connect(m_ui->ZoomOutButton, &QPushButton::clicked, this, guarded(this, &PreviewViewer::ZoomOutButtonClick));
    connect(m_ui->ZoomFitButton, &QPushButton::clicked, this, guarded(this, &PreviewViewer::ZoomFitButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &PreviewViewer::CloseButtonClick));
    connect(m_ui->LargePreview, &DocumentPreview::shown, this, &PreviewViewer::showCaption);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the full type
// to delete it.
PreviewViewer::~PreviewViewer() = default;

void PreviewViewer::showDocument(const ConnectionParams &params, int documentId, int page)
{
    show();
    raise();
    activateWindow();
    // Focus on the pane rather than a button lets the page and zoom keys work at once.
    m_ui->LargePreview->setFocus(Qt::OtherFocusReason);
    m_ui->LargePreview->showDocument(params, documentId, page);
}

DocumentPreview *PreviewViewer::preview() const { return m_ui->LargePreview; }

void PreviewViewer::ZoomInButtonClick() { m_ui->LargePreview->zoomIn(); }

void PreviewViewer::ZoomOutButtonClick() { m_ui->LargePreview->zoomOut(); }

void PreviewViewer::ZoomFitButtonClick() { m_ui->LargePreview->setZoom(1.0); }

void PreviewViewer::CloseButtonClick() { close(); }

void PreviewViewer::showCaption()
{
    // Just the caption's first line, the name and page. It is empty when the document could not be
    // read, and the title then stands without a name.
    const QString name = m_ui->LargePreview->caption().section(QLatin1Char('\n'), 0, 0);
    setWindowTitle(name.isEmpty() ? QStringLiteral("文書の表示") : QStringLiteral("文書の表示 - %1").arg(name));
}
