import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects

// The frame of the calibration pages' bottom panels: a rounded, light panel with an accent
// border that reaches past the frame's bottom, over a soft shadow.
Frame {
    id: control

    background: Item {
        Rectangle {
            id: panel
            anchors.fill: parent
            anchors.bottomMargin: -10
            radius: 16
            border.width: 2
            border.color: control.Material.accent
            visible: false
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: "white"
                }
                GradientStop {
                    position: 1
                    color: "#e8e8e8"
                }
            }
        }

        DropShadow {
            anchors.fill: panel
            source: panel
            horizontalOffset: 2
            verticalOffset: 2
            radius: 6
            samples: 13
            color: "#60000000"
            opacity: 0.92
        }
    }
}
