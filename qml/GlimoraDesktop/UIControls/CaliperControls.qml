import QtQuick
import QtQuick.Controls
import "../FontAwesome"

// The length controls under the scale caliper's ruler: less and more arrows around a slider,
// the length above it and an accept button, turned to follow the ruler.
Item {
    id: control

    property real scaleDistanceMM: 0
    property point p1
    property point p2

    readonly property real handleHeight: 100

    signal accepted

    // Turns the row to the ruler from p1 to p2 and centres it under the ruler's middle.
    function update() {
        const angle = Math.atan2(p2.y - p1.y, p2.x - p1.x);
        const halfWidth = row.width / 2;
        row.rotation = angle * 180 / Math.PI;
        row.x = (p1.x + p2.x) / 2 - halfWidth * Math.cos(angle) - handleHeight * Math.sin(angle);
        row.y = (p1.y + p2.y) / 2 - halfWidth * Math.sin(angle) + handleHeight * Math.cos(angle);
    }

    Row {
        id: row
        objectName: "row"
        transformOrigin: Item.TopLeft
        spacing: 4

        // As wide as the accept button, so that the arrows and the slider stay centred.
        Item {
            width: acceptButton.width
            height: 1
        }

        Image {
            objectName: "lessArrow"
            anchors.verticalCenter: lengthSlider.verticalCenter
            source: "qrc:/UIControls/arrow_lt.png"

            MouseArea {
                anchors.fill: parent
                onClicked: control.scaleDistanceMM -= 0.1
            }
        }

        Column {
            id: lengthSlider

            Label {
                objectName: "lengthLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("%1 mm").arg(Number(control.scaleDistanceMM).toFixed(1))
                font.bold: true
                font.pixelSize: 18
            }

            GMSlider {
                id: slider
                objectName: "slider"
                orientation: Qt.Horizontal
                width: 200
                from: 0.5
                to: 24.5
                onMoved: control.scaleDistanceMM = Math.round((position * (to - from) + from) * 10) / 10
            }
        }

        Image {
            objectName: "moreArrow"
            anchors.verticalCenter: lengthSlider.verticalCenter
            source: "qrc:/UIControls/arrow_rt.png"

            MouseArea {
                anchors.fill: parent
                onClicked: control.scaleDistanceMM += 0.1
            }
        }

        Image {
            id: acceptButton
            objectName: "acceptButton"
            anchors.verticalCenter: lengthSlider.verticalCenter
            source: acceptArea.containsMouse || acceptArea.pressed ? "qrc:/Manip/manipButtonMedium_active.png"
                                                                    : "qrc:/Manip/manipButtonMedium.png"

            Label {
                anchors.centerIn: parent
                text: "\u2713"
                font.family: FontAwesome.fontFamily
                font.pixelSize: 24
            }

            MouseArea {
                id: acceptArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: control.accepted()
            }
        }
    }

    // The slider follows the length, except while the user moves it: then the length follows
    // the slider, rounded, and must not pull the handle back.
    Binding {
        target: slider
        property: "value"
        value: control.scaleDistanceMM
        when: !slider.pressed
        restoreMode: Binding.RestoreNone
    }
}
