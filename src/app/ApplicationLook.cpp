#include "app/ApplicationLook.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QWidget>

namespace {

const QString kJapaneseGothic = QStringLiteral("Noto Sans CJK JP");

// Every QMenuBar asks for its overflow arrow when it is built. Read from
// Qt's resources, that image makes Qt load every image-format plugin to
// find a reader for it (3 ms of a 60 ms start) for an arrow that shows only
// when a menu bar is too narrow for its menus: it is drawn here instead.
class ApplicationStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton)
            return overflowArrow(widget);
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    static QIcon overflowArrow(const QWidget *widget)
    {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(widget ? widget->palette().color(QPalette::ButtonText) : QColor(Qt::black), 1.5);
        painter.setPen(pen);
        for (const qreal x : {4.0, 8.5}) // a double chevron pointing right
            painter.drawPolyline(QPolygonF{{x, 4.0}, {x + 3.5, 8.0}, {x, 12.0}});
        return QIcon(picture);
    }
};

} // namespace

namespace ApplicationLook {

void apply(QApplication &application)
{
    QFont font = QApplication::font();
    font.setFamilies({kJapaneseGothic});
    QApplication::setFont(font);
    application.setStyle(new ApplicationStyle);
}

} // namespace ApplicationLook
