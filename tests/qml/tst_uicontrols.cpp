#include "WindowStyle.h"

#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the shared controls (the folder given at build time) in a window
// styled as the program's.
class UiControlsSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { prepareControlsWindow(); }
};

QUICK_TEST_MAIN_WITH_SETUP(uicontrols, UiControlsSetup)

#include "tst_uicontrols.moc"
