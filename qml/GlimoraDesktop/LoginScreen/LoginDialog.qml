import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.settings
import com.quorvane.util
import "../UIControls"
import "../SignupForm"

// Signing in with e-mail address and password. The address last used is offered again; the
// dialog closes once the session controller has a session for the user (or turned the program
// away as too old).
GMModalDialog {
    id: dialog

    property var sessionController: null
    property bool busy: false
    property string statusText

    function login() {
        if (busy)
            return;
        const username = emailField.text.trim().toLowerCase().replace(/\s/g, "");
        emailField.text = username;

        const errors = [];
        emailField.errorState = username.length === 0;
        if (emailField.errorState)
            errors.push(qsTr("Email can't be empty"));
        passwordField.errorState = passwordField.text.length === 0;
        if (passwordField.errorState)
            errors.push(qsTr("Password can't be empty"));
        if (errors.length > 0) {
            statusText = errors.join("\n");
            return;
        }

        if (!GMPlatform.connectedToNetwork) {
            statusText = qsTr("Connection Error: Please check your network settings and try again.");
            return;
        }
        settings.username = username;
        statusText = "";
        busy = true;
        sessionController.login(username, passwordField.text);
    }

    function resetPassword() {
        ApplicationController.trackAnalyticsEvent("Password Reset Clicked");
        Qt.openUrlExternally(ApplicationController.websiteBaseURL() + "/reset_password");
    }

    title: qsTr("Log In")
    width: 320
    height: implicitHeight
    implicitHeight: implicitContentHeight + topPadding + bottomPadding + implicitHeaderHeight
    Material.theme: Material.Light
    // The window's foreground is white; these dialogs are light.
    Material.foreground: "#2f2f2f"

    onAboutToShow: emailField.text = settings.username

    Settings {
        id: settings
        category: "General"
        property string username
    }

    Connections {
        target: dialog.sessionController
        function onLoginFailed(errorMessage) {
            dialog.statusText = errorMessage;
            dialog.busy = false;
        }
        function onSessionCreated() {
            dialog.close();
        }
        function onApplicationVersionUnsupported() {
            dialog.close();
        }
    }

    header: Item {
        implicitHeight: 32

        Label {
            anchors.fill: parent
            text: dialog.title
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: dialog.Material.primary
            font.pixelSize: 17
        }

        BusyIndicator {
            objectName: "busyIndicator"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 32
            height: 32
            running: dialog.busy
        }
    }

    contentItem: FocusScope {
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onReturnPressed: dialog.login()

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 8

            LabeledTextInput {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                fieldLabelText: qsTr("Email Address")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhLowercaseOnly | Qt.ImhNoPredictiveText
                enabled: !dialog.busy
                focus: true
                Keys.onReturnPressed: {
                    if (passwordField.text.length === 0)
                        passwordField.forceActiveFocus();
                    else
                        dialog.login();
                }
            }

            LabeledTextInput {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                fieldLabelText: qsTr("Password")
                echoMode: TextInput.Password
                enabled: !dialog.busy
            }

            Label {
                objectName: "statusText"
                Layout.fillWidth: true
                Layout.preferredHeight: dialog.statusText.length > 0 ? 44 : 0
                text: dialog.statusText
                color: "#FF5722"
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                clip: true

                Behavior on Layout.preferredHeight {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }

            GMDialogButton {
                objectName: "loginButton"
                Layout.fillWidth: true
                text: qsTr("Login")
                enabled: !dialog.busy
                onClicked: dialog.login()
            }

            Label {
                objectName: "resetPasswordLink"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Forgot your password?")
                color: dialog.Material.accent
                font.pixelSize: 16

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.resetPassword()
                }
            }
        }
    }
}
