import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import com.quorvane.util
import "../UIControls"

// The form of a new account. It checks what the user typed, sends it to the session
// controller and reports the address once the account exists; it does not sign the user in.
FocusScope {
    id: form

    property var sessionController: null
    property string title: qsTr("Create an Account")
    property bool busy: false
    property string errorText

    signal signupSucceeded(string email)

    // Tidies the fields, marks the wrong ones and returns what is wrong, in the form's order.
    function validate() {
        firstName.text = firstName.text.trim();
        lastName.text = lastName.text.trim();
        email.text = email.text.trim().toLowerCase().replace(/\s/g, "");

        const errors = [];
        const check = (field, wrong, message) => {
            field.errorState = wrong;
            if (wrong)
                errors.push(message);
        };
        check(firstName, firstName.text.length === 0, qsTr("First Name can't be empty"));
        check(lastName, lastName.text.length === 0, qsTr("Last Name can't be empty"));
        check(country, country.currentIndex <= 0, qsTr("Country required"));
        check(phoneNumber, phoneNumber.text.length < 7, qsTr("Phone Number can't be empty"));
        check(email, email.text.length === 0, qsTr("Email can't be empty"));
        if (password.text.length === 0)
            check(password, true, qsTr("Password can't be empty"));
        else
            check(password, password.text.length < 8, qsTr("Password must be at least 8 characters long"));
        return errors;
    }

    function signup() {
        if (busy)
            return;
        const errors = validate();
        errorText = errors.join("\n");
        if (errors.length > 0)
            return;
        busy = true;
        submit();
    }

    function submit() {
        if (!GMPlatform.connectedToNetwork) {
            busy = false;
            errorText = qsTr("Connection Error: Please check your network settings and try again.");
            return;
        }
        sessionController.signup(email.text.trim().toLowerCase(), password.text, firstName.text.trim(),
                                 lastName.text.trim(), country.currentText, phoneNumber.text);
    }

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Keys.onReturnPressed: signup()

    Connections {
        target: form.sessionController
        function onSignupSucceeded() {
            form.busy = false;
            form.signupSucceeded(email.text);
        }
        function onSignupFailed(errors) {
            form.busy = false;
            let message = errors;
            if (message.startsWith("Email ")) {
                message = message.substring(6);
                email.errorState = true;
            }
            if (message.startsWith("Password "))
                password.errorState = true;
            form.errorText = qsTr(message);
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 8

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 96

            Image {
                objectName: "puck"
                anchors.fill: parent
                source: "qrc:/GMRConnect/puck@2x.png"
                fillMode: Image.PreserveAspectFit
                opacity: form.busy ? 0.1 : 1

                Behavior on opacity {
                    NumberAnimation {
                        duration: 400
                    }
                }
            }

            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                width: 64
                height: 64
                running: form.busy
            }
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Sign up to start learning for free today with our collection of sample cases.")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        LabeledTextInput {
            id: firstName
            objectName: "firstName"
            Layout.fillWidth: true
            fieldLabelText: qsTr("first name")
            focus: true
            Keys.onReturnPressed: lastName.forceActiveFocus()
        }

        LabeledTextInput {
            id: lastName
            objectName: "lastName"
            Layout.fillWidth: true
            fieldLabelText: qsTr("last name")
            Keys.onReturnPressed: phoneNumber.forceActiveFocus()
        }

        CountrySelector {
            id: country
            objectName: "country"
            Layout.fillWidth: true
        }

        LabeledTextInput {
            id: phoneNumber
            objectName: "phoneNumber"
            Layout.fillWidth: true
            fieldLabelText: qsTr("phone number")
            inputMethodHints: Qt.ImhDialableCharactersOnly
            validator: RegularExpressionValidator {
                regularExpression: /[0-9+\-#* ]{6,}/
            }
            Keys.onReturnPressed: email.forceActiveFocus()
        }

        LabeledTextInput {
            id: email
            objectName: "email"
            Layout.fillWidth: true
            fieldLabelText: qsTr("email")
            Keys.onReturnPressed: password.forceActiveFocus()
        }

        LabeledTextInput {
            id: password
            objectName: "password"
            Layout.fillWidth: true
            fieldLabelText: qsTr("password")
            echoMode: TextInput.Password
        }

        ScrollView {
            id: errorArea
            objectName: "errorArea"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(320, column.width)
            Layout.preferredHeight: form.errorText.length > 0 ? Math.min(60, errorLabel.implicitHeight) : 0
            // The lines wrap; only a list of errors taller than the frame scrolls.
            contentWidth: availableWidth
            clip: true
            opacity: form.errorText.length > 0 ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 500
                }
            }

            Label {
                id: errorLabel
                objectName: "errorText"
                width: errorArea.availableWidth
                // The centred lines keep clear of the scroll bar on either side.
                leftPadding: errorArea.ScrollBar.vertical.width
                rightPadding: errorArea.ScrollBar.vertical.width
                text: form.errorText
                color: "red"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }

        GMDialogButton {
            objectName: "signUpButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 120
            text: qsTr("Sign Up")
            enabled: !form.busy
            onClicked: form.signup()
        }
    }
}
