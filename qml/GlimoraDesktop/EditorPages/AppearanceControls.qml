import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../UIControls"

// Colour, line weight and line style of the selected strokes, or of the next ones drawn. The
// controls show the controller's preview; a mixed value shows no choice.
Row {
    id: controls

    property var controller
    readonly property var swatches: ["#ffffff", "#7bd1e5", "#f2c94c", "#eb5757"]

    spacing: 12

    Row {
        spacing: 4

        Repeater {
            model: controls.swatches

            Rectangle {
                required property int index
                required property string modelData

                readonly property bool selected: !controls.controller.previewColorMixed
                                                 && Qt.colorEqual(controls.controller.previewColor, modelData)

                objectName: "swatch" + index
                width: 28
                height: 28
                radius: 14
                color: modelData
                border.width: 2
                border.color: selected ? Material.accent : "#808080"

                MouseArea {
                    anchors.fill: parent
                    onClicked: controls.controller.setActiveColor(parent.color)
                }
            }
        }
    }

    Button {
        objectName: "colorPickerButton"
        flat: true
        text: qsTr("More")
        onClicked: colorPopup.open()

        Popup {
            id: colorPopup
            objectName: "colorPopup"
            y: parent.height

            ColorChips {
                objectName: "colorChips"
                activeColor: controls.controller.previewColorMixed ? "" : controls.controller.previewColor
                onColorChosen: colour => controls.controller.setActiveColor(colour)
            }
        }
    }

    GMSlider {
        objectName: "lineWeightSlider"
        orientation: Qt.Horizontal
        width: 140
        from: 0.5
        to: 10
        value: controls.controller.previewLineWeight
        onMoved: controls.controller.setLineWeight(value)
    }

    Row {
        Repeater {
            // Style codes of the canvas: dotted, solid, dashed.
            model: [
                { style: 1, label: qsTr("Solid") },
                { style: 2, label: qsTr("Dashed") },
                { style: 0, label: qsTr("Dotted") }
            ]

            GMSegmentButton {
                required property var modelData

                objectName: "lineStyle" + modelData.style
                checkable: false
                checked: !controls.controller.previewLineStyleMixed
                         && controls.controller.previewLineStyle === modelData.style
                text: modelData.label
                onClicked: controls.controller.setLineStyle(modelData.style)
            }
        }
    }
}
