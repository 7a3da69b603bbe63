/*
 * Gives one section its own colour by changing its style option. The section is found by title
 * each time, so the colour stays with the column when sections move.
 */
#include "dbwidgets/TitleColourHeader.h"

#include <QStyleOptionHeader>

TitleColourHeader::TitleColourHeader(QString title, QColor colour, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_title(std::move(title))
    , m_colour(colour)
{
    // A header created by hand starts without these two, unlike the one a QTableView makes for
    // itself.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void TitleColourHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (model() && model()->headerData(logicalIndex, Qt::Horizontal).toString() == m_title) {
        option->palette.setColor(QPalette::Button, m_colour);
        option->palette.setColor(QPalette::Window, m_colour);
    }
}
