import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The outlines one selected tooth may take. A tap gives the tooth the shape; a long press gives
// it to the tooth and, mirrored, to its counterpart across the midline.
Rectangle {
    id: menu

    property QtObject controller
    // The selected tooth: its stroke's element id and its tooth number ("" when it has none).
    property int strokeId: -1
    property string toothNumber: ""

    // The shapes the program carries: variants A to C of each upper tooth from 11 to 16 and
    // 21 to 26, in "qrc:/VirizTemplates/SingleTooth/<tooth number>/".
    readonly property var shapedTeeth: ["11", "12", "13", "14", "15", "16", "21", "22", "23", "24", "25", "26"]
    readonly property var variants: ["A", "B", "C"]
    readonly property var shapes: shapedTeeth.indexOf(toothNumber) < 0 ? []
        : variants.map(variant => "bds_" + toothNumber + "_" + variant)
    readonly property bool hasShapes: strokeId >= 0 && shapes.length > 0

    function shapeSource(baseName) {
        return "qrc:/VirizTemplates/SingleTooth/" + toothNumber + "/" + baseName + ".svg";
    }

    implicitWidth: shapeRow.implicitWidth + 16
    implicitHeight: shapeRow.implicitHeight + 16
    radius: 6
    color: Material.background

    Row {
        id: shapeRow
        anchors.centerIn: parent
        spacing: 6

        Repeater {
            model: menu.shapes

            Rectangle {
                objectName: "shape_" + modelData
                width: 48
                height: 64
                radius: 4
                color: shapeArea.pressed ? Material.accent : "#f2f2f2"

                Image {
                    anchors.fill: parent
                    anchors.margins: 6
                    source: menu.shapeSource(modelData)
                    sourceSize.width: 36
                    fillMode: Image.PreserveAspectFit
                }

                MouseArea {
                    id: shapeArea
                    anchors.fill: parent
                    onClicked: menu.controller.updateTemplatePathForStroke(menu.strokeId, menu.shapeSource(modelData))
                    onPressAndHold: menu.controller.updateTemplatePathForStroke(menu.strokeId,
                                                                                menu.shapeSource(modelData), true)
                }
            }
        }
    }
}
