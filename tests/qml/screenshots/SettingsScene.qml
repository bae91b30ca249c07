import QtQuick
import "qrc:/qml/GlimoraDesktop"
import "qrc:/qml/GlimoraDesktop/Dialogs"

// The settings page of a user with 240 of 300 cloud cases and presenter mode on, on the main
// window's background; the test opens the update dialog over it.
Rectangle {
    id: scene

    function openUpdateDialog(state) {
        updatesStub.state = state;
        updateDialog.openCentered();
        return updateDialog;
    }

    width: 1000
    height: 800
    color: "#3b3b3b"

    StubSessionController {
        id: session
    }

    StubUpdatesController {
        id: updatesStub
        availableVersion: "3.6.0"
        formattedSize: "12.50 MiB"
        releaseNotes: "## Changes\n\n- Faster export"
    }

    QtObject {
        id: hostSettings
        property bool presenterModeEnabled: true
    }

    SettingsPage {
        objectName: "settingsPage"
        anchors.fill: parent
        sessionController: session
        shellSettings: hostSettings
    }

    UpdateDialog {
        id: updateDialog
        updates: updatesStub
    }
}
