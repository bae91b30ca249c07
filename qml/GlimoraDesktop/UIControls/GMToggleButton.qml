import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A square, checkable tool button filled by its icon.
Button {
    id: control

    property url iconSource
    property color bgHighlightColor: Qt.rgba(Material.accent.r, Material.accent.g, Material.accent.b, 0.9)

    checkable: true
    implicitWidth: 58
    implicitHeight: 58
    padding: 4
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    contentItem: Image {
        source: control.iconSource
        fillMode: Image.PreserveAspectFit
    }

    background: Rectangle {
        radius: 8
        color: control.bgHighlightColor
        opacity: control.checked ? 1 : (control.pressed || control.hovered ? 0.4 : 0)
    }
}
