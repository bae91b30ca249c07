import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A ring that fills clockwise from the top as progress goes from 0 to 1, around an optional
// thumbnail, with the percentage (and the size, once known) below it.
Item {
    id: ring

    // 0 to 1; values outside are drawn as the nearest end.
    property real progress: 0
    // The size of what is transferred, in bytes; 0 when not known.
    property real totalBytes: 0
    // Shown inside the ring.
    property Item thumbnailItem: null
    property alias progTextInfoLabel: infoLabel
    property color trackColor: "#3a3a3a"
    property color fillColor: Material.accent
    property real lineWidth: 8

    readonly property real clampedProgress: Math.max(0, Math.min(1, progress))

    function sizeText(bytes) {
        if (bytes >= 1000000)
            return qsTr("%1 MB").arg((bytes / 1000000).toFixed(1));
        if (bytes >= 1000)
            return qsTr("%1 KB").arg(Math.round(bytes / 1000));
        return qsTr("%1 bytes").arg(Math.round(bytes));
    }

    implicitWidth: 160
    implicitHeight: 160 + infoLabel.implicitHeight + 8

    onThumbnailItemChanged: {
        if (thumbnailItem) {
            thumbnailItem.parent = thumbnailFrame;
            thumbnailItem.anchors.fill = thumbnailFrame;
        }
    }

    Item {
        id: circle
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(ring.width, ring.height - infoLabel.height - 8)
        height: width

        Item {
            id: thumbnailFrame
            objectName: "thumbnailFrame"
            anchors.fill: parent
            anchors.margins: ring.lineWidth * 2
            clip: true
        }

        Rectangle {
            objectName: "progressTrack"
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: ring.lineWidth
            border.color: ring.trackColor
        }

        // The fill is drawn as two half rings, each turned into view behind a half-window of
        // its own: the right window shows the first half of the progress, the left the second.
        Repeater {
            model: 2
            Item {
                id: halfWindow
                required property int index
                readonly property bool rightHalf: index === 0
                x: rightHalf ? circle.width / 2 : 0
                width: circle.width / 2
                height: circle.height
                clip: true

                Item {
                    x: halfWindow.rightHalf ? -circle.width / 2 : 0
                    width: circle.width
                    height: circle.height
                    rotation: 360 * (halfWindow.rightHalf ? Math.min(ring.clampedProgress, 0.5)
                                                          : Math.max(ring.clampedProgress - 0.5, 0))

                    Item {
                        x: halfWindow.rightHalf ? 0 : circle.width / 2
                        width: circle.width / 2
                        height: circle.height
                        clip: true
                        visible: halfWindow.rightHalf ? ring.clampedProgress > 0 : ring.clampedProgress > 0.5

                        Rectangle {
                            x: halfWindow.rightHalf ? 0 : -circle.width / 2
                            width: circle.width
                            height: circle.height
                            radius: width / 2
                            color: "transparent"
                            border.width: ring.lineWidth
                            border.color: ring.fillColor
                        }
                    }
                }
            }
        }
    }

    Label {
        id: infoLabel
        objectName: "progTextInfoLabel"
        anchors.top: circle.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: 14
        text: ring.totalBytes > 0 ? qsTr("%1% of %2").arg(Math.round(ring.clampedProgress * 100)).arg(ring.sizeText(ring.totalBytes))
                                  : qsTr("%1%").arg(Math.round(ring.clampedProgress * 100))
    }
}
