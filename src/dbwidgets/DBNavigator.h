/*
 * A row navigator that does not own its dataset: the guarded pointer turns null when the dataset
 * is destroyed, while the buttons are child widgets and are deleted with the navigator.
 */
#pragma once

#include <QPointer>
#include <QWidget>

class ClientDataSet;
class QToolButton;

// First / prior / next / last over a dataset's rows.
class DBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataSet(ClientDataSet *dataSet);

    QToolButton *firstButton() const { return m_first; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *lastButton() const { return m_last; }

private:
    void updateButtons();

    QPointer<ClientDataSet> m_dataSet;
    QToolButton *m_first;
    QToolButton *m_prior;
    QToolButton *m_next;
    QToolButton *m_last;
};
