import QtQuick
import QtQuick.Controls

// The title of a group of settings.
Item {
    property alias text: title.text

    implicitWidth: 100
    implicitHeight: 62

    Label {
        id: title
        anchors.fill: parent
        color: "#EBEBEB"
        font.family: "Helvetica Neue"
        font.pixelSize: 18
        font.bold: true
        renderType: Text.NativeRendering
        verticalAlignment: Text.AlignVCenter
    }
}
