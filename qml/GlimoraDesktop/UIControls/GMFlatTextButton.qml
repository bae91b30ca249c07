import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A flat, rounded button whose whole face is its bold caption.
Button {
    id: control

    property int textAlignment: Text.AlignHCenter
    property color bgColor: Material.accent

    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.8
    implicitWidth: 200
    implicitHeight: 32
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    contentItem: Label {
        text: control.text
        color: control.Material.foreground
        font.pixelSize: 16
        font.bold: true
        elide: Text.ElideRight
        horizontalAlignment: control.textAlignment
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 8
        color: control.hovered || control.pressed ? Qt.lighter(control.bgColor, 1.1) : control.bgColor
    }
}
