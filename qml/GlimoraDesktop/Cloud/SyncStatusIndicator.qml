import QtQuick
import QtQuick.Controls
import com.quorvane.util

// Whether the computer reaches the network, as a coloured dot and a word.
Row {
    id: indicator

    property string text

    spacing: 6
    state: GMPlatform.connectedToNetwork ? "online" : "offline"

    states: [
        State {
            name: "online"
            PropertyChanges {
                icon.source: "qrc:/Help/green.png"
                indicator.text: qsTr("Online") + ApplicationController.emptyString
            }
        },
        State {
            name: "offline"
            PropertyChanges {
                icon.source: "qrc:/Help/red.png"
                indicator.text: qsTr("Offline") + ApplicationController.emptyString
            }
        }
    ]

    Image {
        id: icon
        objectName: "statusIcon"
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        sourceSize: Qt.size(28, 28)
    }

    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.text
        color: "#c7c7c7"
    }
}
