import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// What an empty gallery shows: a greeting and the way to a first case.
Column {
    id: welcome

    signal sampleRequested

    spacing: 24

    Label {
        objectName: "welcomeText"
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("Welcome to\nGlimora!") + ApplicationController.emptyString
        color: "#4a4a4a"
        font.family: "Helvetica Neue"
        font.pixelSize: 36
        font.bold: true
    }

    Label {
        id: link
        objectName: "sampleLink"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Start with a Sample Case") + ApplicationController.emptyString
        color: welcome.Material.accent
        font.family: "Helvetica Neue"
        font.pixelSize: 20
        font.underline: linkArea.containsMouse

        MouseArea {
            id: linkArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: welcome.sampleRequested()
        }
    }
}
