#pragma once

#include "connection/ConnectionParams.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PreviewViewer;
}
class DocumentPreview;

// A stored document's pages shown large, beside the window it was opened
// from: zoom with +, - and 0 (or the buttons), pages with PageUp and
// PageDown. Drawn like the preview pane, without a copy of the file. Goes
// when closed.
class PreviewViewer : public QDialog
{
    Q_OBJECT

public:
    explicit PreviewViewer(QWidget *owner);
    ~PreviewViewer() override;

    // Shows the document at page (from 0) and brings the window forward.
    void showDocument(const ConnectionParams &params, int documentId, int page);
    DocumentPreview *preview() const;

    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void ZoomFitButtonClick();
    void CloseButtonClick();

private:
    void showCaption();

    std::unique_ptr<Ui::PreviewViewer> m_ui;
};
