import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An on/off switch: a round groove that fills with the accent colour when on.
Switch {
    id: control

    checked: true
    implicitWidth: 44
    implicitHeight: 22
    padding: 0
    opacity: enabled ? 1 : 0.5

    indicator: Rectangle {
        id: groove
        implicitWidth: 44
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        border.width: control.hovered ? 2 : 1
        border.color: control.hovered ? control.Material.accent : "#bdbebf"
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: control.checked ? "white" : "#e8e8e8"
            }
            GradientStop {
                position: 1
                color: control.checked ? control.Material.accent : "#e8e8e8"
            }
        }

        Rectangle {
            width: groove.height
            height: groove.height
            radius: height / 2
            x: control.checked ? groove.width - width : 0
            color: "white"
            border.color: "#bdbebf"

            Behavior on x {
                NumberAnimation {
                    duration: 200
                }
            }
        }
    }

    contentItem: Item {}
}
