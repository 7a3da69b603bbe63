#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TVersionForm;
}

// The version window: product line, database kind and the notice line, with
// a picture that behaves as an OK button.
class TVersionForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVersionForm(QWidget *parent = nullptr);
    ~TVersionForm() override;

    static QString noticeLine();

    void BtnImageClick();
    void BtnImageMouseDown();
    void BtnImageMouseUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TVersionForm> m_ui;
    bool m_leftPressed = false;
};
