import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A slider with a narrow groove whose value part is drawn in the accent colour.
Slider {
    id: control

    property bool showValueGroove: true

    readonly property color valueColor: pressed ? Qt.darker(Material.accent, 1.2)
                                                : (hovered ? Qt.lighter(Material.accent, 1.2) : Material.accent)

    orientation: Qt.Vertical
    focusPolicy: Qt.NoFocus
    implicitWidth: horizontal ? 100 : 44
    implicitHeight: horizontal ? 44 : 100

    background: Rectangle {
        x: control.leftPadding + (control.horizontal ? 0 : (control.availableWidth - width) / 2)
        y: control.topPadding + (control.horizontal ? (control.availableHeight - height) / 2 : 0)
        width: control.horizontal ? control.availableWidth : 8
        height: control.horizontal ? 8 : control.availableHeight
        radius: 4
        color: "#bdbebf"

        Rectangle {
            visible: control.showValueGroove
            radius: 4
            color: control.valueColor
            x: 0
            y: control.horizontal ? 0 : control.visualPosition * parent.height
            width: control.horizontal ? control.visualPosition * parent.width : parent.width
            height: control.horizontal ? parent.height : parent.height - y
        }
    }

    handle: Rectangle {
        x: control.leftPadding + (control.horizontal ? control.visualPosition * (control.availableWidth - width)
                                                     : (control.availableWidth - width) / 2)
        y: control.topPadding + (control.horizontal ? (control.availableHeight - height) / 2
                                                    : control.visualPosition * (control.availableHeight - height))
        implicitWidth: 32
        implicitHeight: 32
        radius: 16
        border.color: "#bdbebf"
        color: !control.enabled ? "grey" : (control.hovered || control.pressed ? control.Material.accent : "white")
    }
}
