import QtQuick

// A scroll bar for any flickable list, along the list's right edge: the handle follows the
// list, and dragging it or clicking the groove moves the list.
Item {
    id: control

    property Flickable flickable
    property real handleSize: 10

    readonly property real scrollRange: flickable ? Math.max(0, flickable.contentHeight - flickable.height) : 0

    function scrollDown() {
        flickable.contentY = Math.min(flickable.contentY + flickable.height / 4, scrollRange);
    }

    function scrollUp() {
        flickable.contentY = Math.max(flickable.contentY - flickable.height / 4, 0);
    }

    width: handleSize + 2
    anchors.top: flickable ? flickable.top : undefined
    anchors.bottom: flickable ? flickable.bottom : undefined
    anchors.right: flickable ? flickable.right : undefined
    visible: flickable !== null && flickable.visibleArea.heightRatio < 1

    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            control.flickable.contentY = mouse.y / control.height * control.scrollRange;
        }
    }

    Rectangle {
        id: handle
        objectName: "handle"
        x: 1
        width: control.handleSize
        height: Math.max(26, (control.flickable ? control.flickable.visibleArea.heightRatio : 1) * control.height)
        radius: width / 2
        color: handleArea.pressed ? "#8F8F8F" : "#757575"
        opacity: control.flickable && control.flickable.moving ? 0.95 : 0.85

        // While dragged, the handle leads and the list follows it.
        onYChanged: {
            if (handleArea.drag.active && control.height > height)
                control.flickable.contentY = y * control.scrollRange / (control.height - height);
        }

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }

        MouseArea {
            id: handleArea
            anchors.fill: parent
            drag.target: handle
            drag.axis: Drag.YAxis
            drag.minimumY: 0
            drag.maximumY: control.height - handle.height
        }
    }

    Binding {
        target: handle
        property: "y"
        when: !handleArea.drag.active
        value: control.scrollRange > 0
               ? control.flickable.contentY * (control.height - handle.height) / control.scrollRange : 0
        restoreMode: Binding.RestoreNone
    }
}
