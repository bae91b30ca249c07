import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../FontAwesome"

// A round, focus-free button showing one icon-font glyph that repeats while held; its
// background shows the accent colour only while hovered or pressed.
RoundButton {
    id: control

    property color glyphColor: "white"

    focusPolicy: Qt.NoFocus
    autoRepeat: true
    autoRepeatInterval: 42
    font.family: FontAwesome.fontFamily
    font.pointSize: 20
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    contentItem: Label {
        text: control.text
        font: control.font
        color: control.glyphColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 44
        implicitHeight: 44
        radius: width / 2
        color: control.hovered || control.pressed
               ? Qt.rgba(control.Material.accent.r, control.Material.accent.g, control.Material.accent.b, 0.9)
               : "transparent"
    }
}
