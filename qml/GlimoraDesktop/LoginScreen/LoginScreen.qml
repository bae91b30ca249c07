import QtQuick
import QtQuick.Controls
import "../UIControls"
import "../Common"
import "../SignupForm"

// What a user who is not signed in sees: the program's picture, the language, and the ways to
// an account: signing up, logging in, and looking for a newer version of the program.
Page {
    id: screen

    property var sessionController
    property var updatesController

    function openLoginDialog() {
        const dialog = loginDialogComponent.createObject(screen, { sessionController: screen.sessionController });
        dialog.openCentered();
        return dialog;
    }

    function openSignupDialog() {
        ApplicationController.trackAnalyticsEvent("Signup Clicked");
        const dialog = signupDialogComponent.createObject(screen, { sessionController: screen.sessionController });
        dialog.openCentered();
        return dialog;
    }

    background: Image {
        objectName: "background"
        source: "qrc:/LoginScreen/login-bg-portrait.jpg"
        fillMode: Image.PreserveAspectCrop
    }

    Component {
        id: loginDialogComponent
        LoginDialog {
            objectName: "loginDialog"
        }
    }

    Component {
        id: signupDialogComponent
        SignupDialog {
            objectName: "signupDialog"
        }
    }

    Image {
        objectName: "headerImage"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 32
        height: parent.height * 0.8 - 2 * anchors.margins
        source: "qrc:/LoginScreen/login-header.png"
        fillMode: Image.PreserveAspectFit
    }

    Item {
        id: actions
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.2

        LanguageCombobox {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
        }

        Row {
            id: accountButtons
            anchors.centerIn: parent
            spacing: 20

            GMFlatTextButton {
                objectName: "signupButton"
                width: 200
                text: qsTr("Create a Free Account") + ApplicationController.emptyString
                onClicked: screen.openSignupDialog()
            }

            GMFlatTextButton {
                objectName: "loginButton"
                width: 120
                text: qsTr("Login") + ApplicationController.emptyString
                onClicked: screen.openLoginDialog()
            }
        }

        GMFlatTextButton {
            objectName: "updatesButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // As wide as its caption, but never into the centred buttons: in a narrow window the
            // caption is elided instead.
            width: Math.min(implicitContentWidth + leftPadding + rightPadding,
                            parent.width - anchors.rightMargin - accountButtons.x - accountButtons.width
                            - accountButtons.spacing)
            text: qsTr("Check for Updates...") + ApplicationController.emptyString
            onClicked: screen.updatesController.checkForUpdates()
        }
    }

    Label {
        objectName: "versionText"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        text: qsTr("Version") + ApplicationController.emptyString + " " + Qt.application.version
        color: "grey"
        font.pixelSize: 14
    }
}
