#include "EditorPageTypes.h"
#include "WindowStyle.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the export page (the folder given at build time) with the page's
// types registered, in a window styled as the program's, keeping its settings in a test folder.
class ExportPageSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_exportpage"));
        prepareControlsWindow();
        registerEditorPageTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine) { publishApplicationControllerStandIn(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(exportpage, ExportPageSetup)

#include "tst_exportpage.moc"
