import QtQuick
import QtQuick.Controls

// A thin progress bar: a cyan bar that follows the value, or diagonal stripes running across
// while the progress is unknown.
ProgressBar {
    id: control

    value: 0.5
    indeterminate: false
    implicitWidth: 400
    implicitHeight: 12
    padding: 0

    background: Rectangle {
        radius: height / 2
        color: "#262626"
        border.color: "grey"
    }

    contentItem: Item {
        clip: true

        Rectangle {
            visible: !control.indeterminate
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Qt.rgba(103 / 255, 253 / 255, 247 / 255, 1)

            Behavior on width {
                NumberAnimation {
                    duration: 200
                }
            }
        }

        Row {
            id: stripes
            readonly property real period: 12
            visible: control.indeterminate
            height: parent.height
            spacing: period - 3

            Repeater {
                model: Math.ceil(control.width / stripes.period) + 2
                Rectangle {
                    width: 3
                    height: stripes.height * 2
                    y: -stripes.height / 2
                    rotation: 45
                    color: Qt.rgba(103 / 255, 253 / 255, 247 / 255, 1)
                }
            }

            NumberAnimation on x {
                from: -stripes.period
                to: 0
                duration: 400
                loops: Animation.Infinite
                running: control.indeterminate && control.visible
            }
        }
    }
}
