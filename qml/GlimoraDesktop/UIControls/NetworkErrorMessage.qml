import QtQuick
import QtQuick.Controls

// The page shown in place of a list that could not be loaded for want of a connection.
Rectangle {
    id: message

    property string mainErrText: qsTr("Unable to Connect")
    property string userText: qsTr("Please check your internet connection and try again.")

    implicitWidth: 320
    implicitHeight: 600
    color: "white"

    Column {
        y: 70
        width: parent.width
        spacing: 16

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            source: "qrc:/no_wifi.png"
        }

        Label {
            width: parent.width
            text: message.mainErrText
            color: "#2f2f2f"
            font.bold: true
            font.pixelSize: 20
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }

        Label {
            width: parent.width
            text: message.userText
            color: "#2f2f2f"
            font.pixelSize: 18
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
