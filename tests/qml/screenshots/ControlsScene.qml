import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/GlimoraDesktop/UIControls"
import "qrc:/qml/GlimoraDesktop/Dialogs"

// A few shared controls at known places on the main window's background, and the message
// dialogs, which the test opens one at a time.
Rectangle {
    id: scene

    function openDialog(name) {
        const component = name === "error" ? errorComponent : successComponent;
        const dialog = component.createObject(scene, { userTitle: "", userText: "" });
        dialog.openCentered();
        return dialog;
    }

    width: 800
    height: 600
    color: "#3b3b3b"

    GMDialogButton {
        x: 20
        y: 20
        width: 120
    }

    GMProgressBar {
        x: 20
        y: 80
        width: 400
        value: 0.5
    }

    GMSwitch {
        x: 20
        y: 120
        checked: true
    }

    GMSwitch {
        x: 100
        y: 120
        checked: false
    }

    GMSlider {
        x: 20
        y: 160
        width: 300
        orientation: Qt.Horizontal
        value: 0.25
    }

    BottomPanelBase {
        x: 20
        y: 240
        width: 300
        height: 100
    }

    Component {
        id: errorComponent
        ErrorDialog {}
    }

    Component {
        id: successComponent
        SuccessDialog {}
    }
}
