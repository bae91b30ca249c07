#include "EditorPageTypes.h"
#include "WindowStyle.h"

#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the face setup page (the folder given at build time), with the
// page's types registered, in a window styled as the program's.
class RotationCalibrationPageSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareControlsWindow();
        registerEditorPageTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine) { publishApplicationControllerStandIn(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(rotationcalibrationpage, RotationCalibrationPageSetup)

#include "tst_rotationcalibrationpage.moc"
