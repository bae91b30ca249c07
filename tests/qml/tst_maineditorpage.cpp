#include "EditorPageTypes.h"
#include "OpenedUrls.h"
#include "WindowStyle.h"

#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the design page and its parts (the folder given at build time),
// with the page's types registered, in a window styled as the program's.
class MainEditorPageSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareControlsWindow();
        registerEditorPageTypes();
        // No test opens a browser: the addresses are recorded instead.
        qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "OpenedUrls", new OpenedUrls(qApp));
    }

    void qmlEngineAvailable(QQmlEngine *engine) { publishApplicationControllerStandIn(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(maineditorpage, MainEditorPageSetup)

#include "tst_maineditorpage.moc"
