/*
 * Lays a label over a grid's viewport and shows it while the grid's model has no rows. An event
 * filter on the viewport reports its size, and the model's signals report changes of rows; follow
 * then reads both afresh. The signals are connected once, in the constructor, so the model must be
 * on the grid before showWhenEmpty is called.
 */
#include "dbwidgets/EmptyGridText.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

namespace {

// Keeps the text over the grid's rows area and shows it only without rows.
class EmptyGridText : public QLabel
{
public:
    EmptyGridText(QAbstractItemView *grid, const QString &text)
        : QLabel(text, grid->viewport())
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("EmptyGridText"));
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setMargin(8);
        // Clicks go through the label to the grid's viewport underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A grid's style sheet would override a palette.
        const QColor grey = palette().color(QPalette::PlaceholderText);
        setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4)")
                          .arg(grey.red())
                          .arg(grey.green())
                          .arg(grey.blue())
                          .arg(grey.alpha()));
        grid->viewport()->installEventFilter(this);
        if (QAbstractItemModel *model = grid->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, &EmptyGridText::follow);
            connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyGridText::follow);
            connect(model, &QAbstractItemModel::rowsInserted, this, &EmptyGridText::follow);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &EmptyGridText::follow);
        }
        // The first state has to be read here, as no signal tells of rows that were there before
        // the connections.
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The label lies in no layout, so it has to copy each new viewport size itself.
        if (event->type() == QEvent::Resize)
            setGeometry(m_grid->viewport()->rect());
        return QLabel::eventFilter(watched, event);
    }

private:
    void follow()
    {
        setGeometry(m_grid->viewport()->rect());
        // A grid without a model counts as empty; testing for it first also keeps rowCount from
        // being called on null.
        setVisible(!m_grid->model() || m_grid->model()->rowCount() == 0);
    }

    QAbstractItemView *m_grid;
};

} // namespace

// Nothing has to keep the pointer: the grid's viewport is the label's parent and deletes it.
void showWhenEmpty(QAbstractItemView *grid, const QString &text) { new EmptyGridText(grid, text); }
