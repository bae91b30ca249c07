import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../FontAwesome"

// The design page's pan and zoom panel: four pan arrows, and zoom out, a shuttle and zoom in,
// acting on the page's render item.
Rectangle {
    id: panel

    property bool shown: false
    property Item renderItem

    function pan(dx, dy) {
        const zoom = renderItem.zoomValue;
        renderItem.onPanUpdated(dx / zoom, dy / zoom);
    }

    implicitWidth: 640
    implicitHeight: 112
    radius: 36
    color: Material.background
    border.width: 2
    border.color: hover.hovered ? Material.accent : "transparent"
    enabled: shown
    opacity: !shown ? 0 : (hover.hovered ? 1 : 0.6)

    Behavior on opacity {
        NumberAnimation {
            duration: 200
        }
    }

    HoverHandler {
        id: hover
    }

    Row {
        anchors.centerIn: parent
        spacing: 8

        GMGlyphButton {
            objectName: "panLeft"
            text: FontAwesome.arrowLeft
            onClicked: panel.pan(-1, 0)
        }
        GMGlyphButton {
            objectName: "panUp"
            text: FontAwesome.arrowUp
            onClicked: panel.pan(0, 1)
        }
        GMGlyphButton {
            objectName: "panDown"
            text: FontAwesome.arrowDown
            onClicked: panel.pan(0, -1)
        }
        GMGlyphButton {
            objectName: "panRight"
            text: FontAwesome.arrowRight
            onClicked: panel.pan(1, 0)
        }
        GMGlyphButton {
            objectName: "zoomOut"
            text: FontAwesome.searchMinus
            onClicked: panel.renderItem.zoomRelative(1.007, true)
        }
        ShuttleSlider {
            width: 200
            anchors.verticalCenter: parent.verticalCenter
            onDeltaValueUpdated: step => panel.renderItem.zoomRelative(1.0 - step, true)
        }
        GMGlyphButton {
            objectName: "zoomIn"
            text: FontAwesome.searchPlus
            onClicked: panel.renderItem.zoomRelative(0.993, true)
        }
    }
}
