import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../FontAwesome"

// One photo slot of a case: its picture on a light tile with the slot's name below, and, once
// the slot holds a photo, the buttons that turn it and, where allowed, the one that removes it.
// A press on the tile asks for a photo for the slot.
Item {
    id: cell

    property string name
    property url previewSource
    property bool isPhotoSet: false
    property int tag: -1
    // The frontal photo cannot be removed, only replaced.
    readonly property bool canRemove: isPhotoSet && tag > 0

    signal clicked
    signal rotateRequested(int direction)
    signal removeRequested

    implicitWidth: 180
    implicitHeight: tile.height + nameLabel.implicitHeight + 8
    opacity: enabled ? 1 : 0.5

    Rectangle {
        id: tile
        objectName: "tile"
        x: 4
        width: cell.width - 8
        height: width * 0.75
        color: "#e4e4e4"
        border.width: tileArea.containsMouse ? 2 : 0
        border.color: cell.Material.accent

        MouseArea {
            id: tileArea
            objectName: "tileArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: cell.clicked()
        }

        Image {
            objectName: "preview"
            anchors.fill: parent
            anchors.margins: cell.isPhotoSet ? 0 : parent.height / 5
            source: cell.previewSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
        }

        Row {
            objectName: "turnButtons"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 4
            spacing: 4
            visible: cell.isPhotoSet

            Repeater {
                model: [{ name: "turnLeftButton", glyph: FontAwesome.undo, direction: -1 },
                        { name: "turnRightButton", glyph: FontAwesome.redo, direction: 1 }]

                RoundButton {
                    required property var modelData
                    objectName: modelData.name
                    width: 34
                    height: 34
                    topInset: 0
                    bottomInset: 0
                    leftInset: 0
                    rightInset: 0
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    text: modelData.glyph
                    font.family: FontAwesome.fontFamily
                    font.pixelSize: 16
                    Material.background: Qt.rgba(0, 0, 0, 0.55)
                    Material.foreground: "white"
                    onClicked: cell.rotateRequested(modelData.direction)
                }
            }
        }

        RoundButton {
            objectName: "trashButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            width: 44
            height: 44
            visible: cell.canRemove
            topInset: 0
            bottomInset: 0
            leftInset: 0
            rightInset: 0
            padding: 0
            focusPolicy: Qt.NoFocus
            text: "\uf1f8"
            font.family: FontAwesome.fontFamily
            font.pixelSize: 18
            contentItem: Label {
                text: parent.text
                font: parent.font
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                objectName: "trashBackground"
                radius: width / 2
                color: parent.pressed ? Qt.darker("red", 1.2) : "red"
            }
            onClicked: cell.removeRequested()
        }
    }

    Label {
        id: nameLabel
        objectName: "nameLabel"
        anchors.top: tile.bottom
        anchors.topMargin: 4
        x: tile.x
        width: tile.width
        text: cell.name
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 14
    }
}
