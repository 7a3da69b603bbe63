#include "registration/DocumentIntake.h"

#include "app/Session.h"
#include "content/BackgroundExtraction.h"
#include "desktop/Desktop.h"
#include "desktop/FileWork.h"
#include "dbwidgets/WindowFrame.h"
#include "store/IntakeSource.h"
#include "data/registration/RegistrationQueries.h"
#include "registration/TRegistrationForm.h"
#include "store/DateFormat.h"

namespace {

// "*.*" of the original pattern misses names without a dot here; "*" lists
// every file as intended.
const QString kDocumentFilter = QStringLiteral("文書ファイル (*.DOC *.PDF *.SXW *.TXT *.RTF *.* *)");

// Stores the file at path, recorded as taken in from takenAs, and opens
// the registration window on the new document.
void registerSource(Session &session, const QString &path, const QString &takenAs,
                    const std::optional<QString> &knownText)
{
    QWidget *mainWindow = session.mainWindow();
    DateFormat::useYearMonthDay();
    const QString userName = session.userName();
    RegistrationQueries::IntakeResult result;
    {
        IntakeSource source(path, takenAs);
        FileWork work(mainWindow,
                      QStringLiteral("「%1」を登録しています").arg(RegistrationQueries::fileOwnName(takenAs)),
                      source.size());
        RegistrationQueries::IntakeOptions options;
        options.report = work.report();
        options.storeDuplicate = [mainWindow](int existingId) {
            return Desktop::instance().askYesNo(
                mainWindow,
                QStringLiteral("この文書は文書番号 %1 として登録済みです。もう一度登録しますか？").arg(existingId));
        };
        result = RegistrationQueries::storeFile(session.mainConnection(), source, userName, options);
    }
    // "いいえ" to the question: nothing stored, nothing more to say.
    if (result.outcome == RegistrationQueries::IntakeOutcome::Declined)
        return;
    if (result.outcome == RegistrationQueries::IntakeOutcome::Cancelled) {
        // Cancelled in the progress dialog: nothing was stored.
        Desktop::instance().showMessage(mainWindow, QStringLiteral("登録を中止しました。ファイルは登録されていません"));
        return;
    }
    Desktop::instance().showMessage(mainWindow, QStringLiteral("ファイルのデータを1件登録"));

    const int documentId = RegistrationQueries::latestDocumentNumber(session.mainConnection(), userName);
    // Its text for content search is read in the background (or, already
    // known, stored there); the window opens now.
    if (knownText)
        BackgroundExtraction::instance().queueText(session.mainConnection(), documentId, *knownText);
    else
        BackgroundExtraction::instance().queue(session.mainConnection(), documentId);
    auto *form = new TRegistrationForm(session, mainWindow);
    form->setDatasetConnectionParams();
    form->setDocumentFields(documentId, takenAs);
    form->chooseEndButton(RegistrationMode::AfterIntake);
    WindowFrame::showInFront(form);
    // Over the new window, so that confirming it leaves that window in front.
    Desktop::instance().showMessage(
        form, QStringLiteral("ファイルのデータを1件登録しました。文書名・ファイル番号を表示します"));
    WindowFrame::showInFront(form);
    form->openOnDocument(documentId);
    form->focusKeywordField();
}

} // namespace

void registerDocument(Session &session)
{
    QWidget *mainWindow = session.mainWindow();
    const QString path = Desktop::instance().getOpenFileName(mainWindow, QString(), kDocumentFilter);
    if (path.isEmpty())
        return;
    registerSource(session, path, path, std::nullopt);
}

void registerMadeFile(Session &session, const QString &path, const std::optional<QString> &knownText)
{
    registerSource(session, path, RegistrationQueries::fileOwnName(path), knownText);
}
