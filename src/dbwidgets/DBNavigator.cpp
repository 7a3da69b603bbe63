/*
 * Four buttons that step through the rows of a ClientDataSet, each enabled only while its step is
 * possible. A click calls the dataset, and the dataset's currentRowChanged signal comes back to
 * updateButtons, so the widget keeps no row position of its own. setDataSet may be called again at
 * any time; null leaves all four buttons disabled.
 */
#include "dbwidgets/DBNavigator.h"

#include "connection/ClientDataSet.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

QToolButton *makeButton(QWidget *parent, const char *name, Qt::ArrowType arrow, const QString &text,
                        const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    // Qt has no arrow type for first and last, so those two buttons come with NoArrow and show
    // their text instead.
    if (arrow != Qt::NoArrow)
        button->setArrowType(arrow);
    button->setToolTip(tip);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return button;
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent)
    , m_first(makeButton(this, "navFirst", Qt::NoArrow, QStringLiteral("|◀"), QStringLiteral("最初")))
    , m_prior(makeButton(this, "navPrior", Qt::LeftArrow, QString(), QStringLiteral("前")))
    , m_next(makeButton(this, "navNext", Qt::RightArrow, QString(), QStringLiteral("次")))
    , m_last(makeButton(this, "navLast", Qt::NoArrow, QStringLiteral("▶|"), QStringLiteral("最後")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton *button : {m_first, m_prior, m_next, m_last})
        layout->addWidget(button);

    // The lambdas read m_dataSet at the moment of the click, so connecting once here also serves a
    // dataset set later. Without a dataset a click does nothing.
    connect(m_first, &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->first(); });
    connect(m_prior, &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->prior(); });
    connect(m_next, &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->next(); });
    connect(m_last, &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->last(); });
    updateButtons();
}

void DBNavigator::setDataSet(ClientDataSet *dataSet)
{
    // Otherwise the former dataset would go on driving updateButtons, and setting the same one
    // twice would connect it twice.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &ClientDataSet::currentRowChanged, this, &DBNavigator::updateButtons);
        connect(dataSet, &QAbstractItemModel::modelReset, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::updateButtons()
{
    // The pointer is tested first, and has guards the isFirst and isLast calls below by short
    // circuit, so a null or closed dataset is not asked for its position.
    const bool has = m_dataSet && m_dataSet->isActive() && !m_dataSet->isEmpty();
    m_first->setEnabled(has && !m_dataSet->isFirst());
    m_prior->setEnabled(has && !m_dataSet->isFirst());
    m_next->setEnabled(has && !m_dataSet->isLast());
    m_last->setEnabled(has && !m_dataSet->isLast());
}
