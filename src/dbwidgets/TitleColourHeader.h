#pragma once

#include <QColor>
#include <QHeaderView>
#include <QString>

class QStyleOptionHeader;

// A grid's column titles, the one titled title in a colour of its own.
class TitleColourHeader : public QHeaderView
{
public:
    TitleColourHeader(QString title, QColor colour, QWidget *parent);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;

private:
    QString m_title;
    QColor m_colour;
};
