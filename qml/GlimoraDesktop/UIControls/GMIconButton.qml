import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../FontAwesome"

// A round button showing one icon-font glyph, a tick unless told otherwise.
RoundButton {
    id: control

    property color baseColor: Material.accent
    property color iconColor: "#f4f4f4"
    property color hoverColor: "white"
    readonly property alias label: glyph

    text: "\u2713"
    focusPolicy: Qt.NoFocus
    implicitWidth: 100
    implicitHeight: 40
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    contentItem: Label {
        id: glyph
        text: control.text
        color: control.hovered ? control.hoverColor : control.iconColor
        font.family: FontAwesome.fontFamily
        font.bold: true
        font.pixelSize: Math.max(1, control.width / 2)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: height / 2
        border.width: 3
        border.color: control.enabled ? Qt.darker(control.baseColor, 1.4) : "lightgray"
        color: control.hovered || control.pressed ? Qt.lighter(control.baseColor, 1.1) : control.baseColor
    }
}
