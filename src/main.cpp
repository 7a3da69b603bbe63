#include "app/ApplicationLook.h"
#include "app/QtTexts.h"
#include "app/TMainForm.h"
#include "connection/FirebirdEnvironment.h"
#include "content/ContentExtraction.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    FirebirdEnvironment::prepare();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fumikura"));
    installJapaneseQtTexts(app);
    ApplicationLook::apply(app);
    // What a child or this program left when it was killed.
    ContentExtraction::removeLeftovers();
    TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
