import QtQuick
import "qrc:/qml/GlimoraDesktop"

// The page host at the main window's first size, as a signed-out user sees it: the login page.
Item {
    width: 768
    height: 1024

    StubSessionController {
        id: session
    }

    Component.onCompleted: {
        ApplicationController.sessionController = session;
        hostLoader.active = true;
    }

    Loader {
        id: hostLoader
        anchors.fill: parent
        active: false
        sourceComponent: MainWindow {}
    }
}
