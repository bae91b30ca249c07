import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A tab whose caption takes the accent colour while it is the current one.
TabButton {
    id: control

    Material.theme: Material.Dark
    implicitWidth: 200
    implicitHeight: 32

    contentItem: Label {
        text: control.text
        color: control.checked ? control.Material.accent : "darkgrey"
        font.pixelSize: 16
        font.bold: true
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
