/*
 * The Desktop that windows get unless setInstance has put another in its place. It has no data
 * members; each method opens a Qt dialog or passes the request on.
 */
#pragma once

#include "desktop/Desktop.h"

class RealDesktop : public Desktop
{
public:
    void showMessage(QWidget *parent, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
    void showError(QWidget *parent, const QString &text) override;
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposedName, const QString &filter,
                            Overwrite overwrite) override;
    std::optional<QFont> getFont(QWidget *parent, const QFont &initial) override;
    /* The parent is not used, so the answer may come after that window has closed; answered must
       allow for it. */
    void openWithAssociatedApplication(QWidget *parent, const QString &path,
                                       std::function<void(bool opened)> answered) override;
    /* The caller owns the result and must destroy it before parent, whose Qt child the dialog
       inside it is. */
    std::unique_ptr<ProgressDialog> startProgress(QWidget *parent, const QString &label, qint64 total) override;
    void showHelp(QWidget *parent, const HelpRequest &request) override;
};
