import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/GlimoraDesktop/UIControls"
import "qrc:/qml/GlimoraDesktop/Dialogs"
import "qrc:/qml/GlimoraDesktop/SignupForm"
import "qrc:/qml/GlimoraDesktop/Common"

// A few shared controls at known places on the main window's background, the message dialogs,
// and the program's drop-down lists, which the test opens one at a time.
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

    // The drop-down lists of the sign-up form, the settings page and the export page, as wide as
    // there, clear of the points the dialogs are checked at. The export page's format box sits low
    // in its window, so its short list opens above.
    CountrySelector {
        objectName: "countryList"
        x: 480
        y: 20
        width: 300
    }

    LanguageCombobox {
        objectName: "languageList"
        x: 480
        y: 80
    }

    GMComboBox {
        objectName: "variationList"
        x: 610
        y: 130
        width: 180
        textRole: "name"
        model: ListModel {
            ListElement { name: "Design 1" }
            ListElement { name: "Design 2" }
            ListElement { name: "Design 3" }
        }
    }

    GMComboBox {
        objectName: "formatList"
        x: 480
        y: 530
        width: 100
        model: ["JPG", "PNG"]
    }
}
