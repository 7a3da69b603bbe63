/*
 * Builds the version dialog and paints its two pictures in code, so no image files are needed. The
 * OK button is only a label with a picture: an event filter on it turns mouse presses and releases
 * into a shift of the picture and, for a left click, into closing the dialog. The shift is
 * relative, so each press must be matched by one release.
 */
#include "app/TVersionForm.h"
#include "ui_TVersionForm.h"

#include "dbwidgets/WindowFrame.h"
#include "desktop/Guard.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kGreen(0, 128, 0);

QFont pixelFont(int pixels, bool bold = false)
{
    QFont font;
    // Qt takes the first family that is installed; the second covers systems without MS PGothic.
    font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The banner: stored documents over a filing drawer, and the product name.
QPixmap bannerPicture()
{
    QPixmap picture(289, 73);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 289, 73);
    back.setColorAt(0, QColor(0x1d, 0x5e, 0x2f));
    back.setColorAt(1, QColor(0x6c, 0xb8, 0x7e));
    painter.fillRect(picture.rect(), back);

    const QColor ink(0x0f, 0x3b, 0x1c);
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(QColor(0xe8, 0xf2, 0xea));
    painter.drawRoundedRect(QRectF(8, 50, 52, 16), 2, 2);
    painter.fillRect(QRectF(28, 56, 12, 3), ink);
    // Drawn from back to front, each page covering part of the one before: i = 2 starts at (26,
    // 14), i = 1 at (20, 11), and the white front page, i = 0, at (14, 8).
    for (int i = 2; i >= 0; --i) {
        const qreal x = 14 + 6 * i, y = 8 + 3 * i;
        QPainterPath page;
        page.moveTo(x, y);
        page.lineTo(x + 22, y);
        page.lineTo(x + 30, y + 8);
        page.lineTo(x + 30, y + 40);
        page.lineTo(x, y + 40);
        page.closeSubpath();
        painter.setBrush(i == 0 ? Qt::white : QColor(0xcf, 0xe3, 0xd4));
        painter.drawPath(page);
        // Only the front page shows text: three bars at heights 22, 29 and 36, the last one
        // shorter, like the end of a paragraph.
        if (i == 0)
            for (int line = 0; line < 3; ++line)
                painter.fillRect(QRectF(x + 5, y + 14 + 7 * line, line == 2 ? 14 : 20, 2), QColor(0x3c, 0x9a, 0x55));
    }

    painter.setPen(Qt::white);
    painter.setFont(pixelFont(24, true));
    painter.drawText(QRect(78, 8, 205, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("文書管理システム"));
    painter.setFont(pixelFont(12));
    painter.drawText(QRect(80, 44, 205, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Document Management System"));
    return picture;
}

// A 75×25 picture of a push button labelled "OK".
QPixmap okButtonPicture()
{
    QPixmap picture(75, 25);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QRect face = picture.rect();
    painter.fillRect(face, QColor(0xe4, 0xe4, 0xe4));
    // Light edges at the top and left and dark ones at the bottom and right make the face look
    // raised. QRect's right() and bottom() are 74 and 24 here, the last pixels inside the picture.
    painter.setPen(Qt::white);
    painter.drawLine(face.topLeft(), face.topRight());
    painter.drawLine(face.topLeft(), face.bottomLeft());
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawLine(face.bottomLeft(), face.bottomRight());
    painter.drawLine(face.topRight(), face.bottomRight());
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawLine(face.left() + 1, face.bottom() - 1, face.right() - 1, face.bottom() - 1);
    painter.drawLine(face.right() - 1, face.top() + 1, face.right() - 1, face.bottom() - 1);
    painter.setPen(Qt::black);
    painter.setFont(pixelFont(12, true));
    painter.drawText(face, Qt::AlignCenter, QStringLiteral("OK"));
    return picture;
}

} // namespace

TVersionForm::TVersionForm(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TVersionForm>())
{
    m_ui->setupUi(this);
    setWindowTitle(noticeLine());
    setFixedSize(397, 154);
    setFont(pixelFont(12));

    QPalette palette = this->palette();
    // Takes the menu background colour, which shows only because the window fills its own
    // background below.
    palette.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
    setPalette(palette);
    setAutoFillBackground(true);

    m_ui->Image1->setPixmap(bannerPicture());
    m_ui->Label2->setText(noticeLine());
    for (QLabel *label : {m_ui->Label1, m_ui->Label3, m_ui->Label2}) {
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, kGreen);
        label->setPalette(labelPalette);
        // Comes after the font and the text are set, as both decide the label's size.
        label->adjustSize();
    }
    m_ui->BtnImage->setPixmap(okButtonPicture());
    // A label has no clicked signal, so eventFilter() watches its mouse events instead.
    m_ui->BtnImage->installEventFilter(this);

    // Centred on the desktop, not over the main window.
    WindowFrame::centreOnScreen(this);
}

TVersionForm::~TVersionForm() = default;

QString TVersionForm::noticeLine()
{
    return QStringLiteral("(C) 文書管理システム開発チーム");
}

bool TVersionForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui->BtnImage)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a double-click as this event and not as a press. Handling
    // both alike keeps the shifts paired: +2, -2, +2, -2. Otherwise the picture would end up 2
    // pixels too far up and left.
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_leftPressed = true;
        // Any mouse button shifts the picture, but only the left one arms a click.
        runGuarded(this, [this] { BtnImageMouseDown(); });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A click is a left press and release over the picture; the picture
        // goes back to its place on every release, after the click.
        if (mouse->button() == Qt::LeftButton && m_leftPressed) {
            m_leftPressed = false;
            // The label still gets the release when the mouse was dragged off it, so the position
            // decides: letting go outside cancels the click.
            if (m_ui->BtnImage->rect().contains(mouse->position().toPoint()))
                runGuarded(this, [this] { BtnImageClick(); });
        }
        // Still valid after a click, since close() hides the dialog and ends exec() without
        // deleting it here.
        runGuarded(this, [this] { BtnImageMouseUp(); });
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TVersionForm::BtnImageClick()
{
    close();
}

void TVersionForm::BtnImageMouseDown()
{
    m_ui->BtnImage->move(m_ui->BtnImage->pos() + QPoint(2, 2));
}

void TVersionForm::BtnImageMouseUp()
{
    m_ui->BtnImage->move(m_ui->BtnImage->pos() - QPoint(2, 2));
}
