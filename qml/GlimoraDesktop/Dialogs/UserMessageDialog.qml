import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../UIControls"

// The logo beside a title and a message, and a button that closes: the body of the error and
// the success dialogs.
GMModalDialog {
    id: dialog

    property string userTitle
    property string userText

    implicitWidth: 460
    bgColor: Material.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            Item {
                Layout.minimumWidth: 128
                Layout.fillHeight: true

                Image {
                    anchors.centerIn: parent
                    width: 96
                    height: 96
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/GMRLogo.png"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: dialog.userTitle
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.WordWrap
                }

                Label {
                    Layout.fillWidth: true
                    text: dialog.userText
                    color: Qt.rgba(0.8, 0.8, 0.8, 1)
                    font.pixelSize: 16
                    wrapMode: Text.WordWrap
                }

                Item {
                    Layout.fillHeight: true
                }
            }
        }

        Button {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 50
            flat: true
            text: qsTr("Close")
            contentItem: Label {
                text: parent.text
                color: dialog.Material.accent
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.close()
        }
    }
}
