import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The case's set photos under the canvas. Choosing one shows it; the shown photo of a layer that
// can be lined up with the frontal photo carries an "Edit" button that starts the setup.
ListView {
    id: strip

    property var controller
    readonly property int activeTag: controller ? controller.activePhotoTag : 0
    readonly property bool setupActive: controller ? controller.isLayerSetupActive : false

    // The strip lists only the photos that are set: the case information page, which shows
    // every slot of the same model, turns that off.
    function showOnlySetPhotos() {
        if (model)
            model.skipUnsetPhotos = true;
    }

    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    implicitHeight: 96

    onModelChanged: showOnlySetPhotos()
    Component.onCompleted: showOnlySetPhotos()

    delegate: Rectangle {
        id: cell

        required property int index
        required property int tag
        required property string previewSource

        objectName: "photo" + index
        width: 128
        height: strip.height
        radius: 4
        color: "#2b2b2b"
        border.width: 2
        border.color: tag === strip.activeTag ? Material.accent : "transparent"

        Image {
            anchors.fill: parent
            anchors.margins: 4
            fillMode: Image.PreserveAspectFit
            source: cell.previewSource
            asynchronous: true
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                // A photo chosen during a setup keeps the setup's result.
                if (strip.setupActive)
                    strip.controller.acceptContentLayerSetup();
                strip.controller.activePhotoTag = cell.tag;
            }
        }

        Button {
            objectName: "editButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: cell.tag === strip.activeTag && cell.tag > 1 && !strip.setupActive
            text: qsTr("Edit")
            onClicked: strip.controller.startContentLayerSetup()
        }
    }
}
