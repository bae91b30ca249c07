import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../Dialogs"
import "../UIControls"

// Creating an account: the form, then the page that says how to log in. Titled after the page
// on top.
StackNavDialog {
    id: dialog

    property var sessionController: null

    Material.theme: Material.Light
    // The window's foreground is white; these dialogs are light.
    Material.foreground: "#2f2f2f"
    title: stack.currentItem ? stack.currentItem.title : ""
    // The form's first field takes the keys as soon as the dialog opens.
    stack.focus: true

    Component.onCompleted: stack.push(formComponent)

    Component {
        id: formComponent

        Step1Form {
            sessionController: dialog.sessionController
            onSignupSucceeded: address => dialog.stack.replace(successComponent, { email: address })
        }
    }

    Component {
        id: successComponent

        Item {
            id: successPage

            property string title: qsTr("Signup Successful")
            property string email

            implicitWidth: 320
            implicitHeight: successColumn.implicitHeight

            ColumnLayout {
                id: successColumn
                width: parent.width
                spacing: 16

                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 96
                    Layout.preferredHeight: 96
                    source: "qrc:/GMRConnect/puck@2x.png"
                    fillMode: Image.PreserveAspectFit
                }

                Label {
                    objectName: "successText"
                    Layout.fillWidth: true
                    text: qsTr("You can now log in with your email: ") + successPage.email
                    color: "#666666"
                    font.bold: true
                    font.pixelSize: 16
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }

                // Nothing is left to do here: the way back to the login screen.
                GMDialogButton {
                    objectName: "closeButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 120
                    text: qsTr("OK")
                    onClicked: dialog.close()
                }
            }
        }
    }
}
