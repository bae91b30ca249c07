import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import com.quorvane.models 1.0

// The tooth materials by category, then the case's own frontal and retracted photos: a choice
// hands the material's folder, or the photo's local file, to the controller.
Rectangle {
    id: panel

    property var controller
    property var activeCase
    property var materials: GMTeethTextureModel {}

    // The local file of the case's photo in the slot (frontal 0, retracted 1), or empty.
    function photoPath(slot) {
        return activeCase ? activeCase.localCasePhotoPath(slot) : "";
    }

    implicitWidth: 320
    implicitHeight: 360
    radius: 12
    color: Material.background

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Label {
            text: qsTr("Material")
            font.pixelSize: 16
            font.bold: true
        }

        ListView {
            id: materialList
            width: parent.width
            height: Math.min(contentHeight, 220)
            clip: true
            model: panel.materials
            section.property: "category"
            section.delegate: Label {
                required property string section
                text: section
                color: "#a0a0a0"
                font.pixelSize: 12
                topPadding: 4
            }

            delegate: ItemDelegate {
                required property string name
                required property string basePath
                required property url preview

                objectName: "material_" + name
                width: materialList.width
                height: 48
                text: name
                leftPadding: 56
                onClicked: panel.controller.textureSelected(basePath)

                Image {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    fillMode: Image.PreserveAspectFit
                    source: parent.preview
                }
            }
        }

        Label {
            text: qsTr("Photo")
            color: "#a0a0a0"
            font.pixelSize: 12
        }

        Repeater {
            model: [
                { key: "frontal", slot: 0, label: qsTr("Frontal smile") },
                { key: "retracted", slot: 1, label: qsTr("Retracted") }
            ]

            ItemDelegate {
                required property var modelData
                // Read again each time the panel shows: the photos may have changed meanwhile.
                readonly property string path: panel.visible ? panel.photoPath(modelData.slot) : ""

                objectName: "photoMaterial_" + modelData.key
                width: materialList.width
                height: 40
                enabled: path.length > 0
                text: modelData.label
                onClicked: panel.controller.textureSelected(path)
            }
        }
    }
}
