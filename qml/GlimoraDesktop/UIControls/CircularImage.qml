import QtQuick
import Qt5Compat.GraphicalEffects

// An image seen through a circle.
Item {
    id: control

    property alias source: image.source
    property alias fillMode: image.fillMode

    implicitWidth: 80
    implicitHeight: 80

    Image {
        id: image
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        visible: false
    }

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: Math.min(width, height) / 2
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: image
        maskSource: circle
    }
}
