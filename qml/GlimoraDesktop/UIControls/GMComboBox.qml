import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A light combo box whose list opens just below the box, or above it when there is more room
// there, stays 20 inside the window and scrolls when it is longer than that.
ComboBox {
    id: control

    readonly property bool popupDirectionIsUpward: placement.upward
    readonly property real windowMargin: 20

    QtObject {
        id: placement
        property bool upward: false
        // The room the list may take on its side of the box, inside the window's margins.
        property real room: 0
    }

    Material.theme: Material.Light

    delegate: ItemDelegate {
        required property var model
        required property int index

        width: ListView.view ? ListView.view.width : control.width
        text: model[control.textRole] !== undefined ? model[control.textRole] : model.modelData
        highlighted: control.highlightedIndex === index

        background: Rectangle {
            color: parent.highlighted ? Qt.lighter(control.Material.accent, 1.1) : "white"
        }
    }

    popup: Popup {
        id: listPopup

        readonly property real listHeight: list.contentHeight + topPadding + bottomPadding
        readonly property real windowHeight: control.Window.window ? control.Window.window.height : 0

        y: placement.upward ? -height : control.height
        width: control.width
        height: Math.min(listHeight, placement.room)
        padding: 0

        onAboutToShow: {
            const top = control.mapToItem(null, 0, 0).y;
            const roomBelow = windowHeight - control.windowMargin - (top + control.height);
            const roomAbove = top - control.windowMargin;
            placement.upward = listHeight > roomBelow && roomAbove > roomBelow;
            placement.room = Math.max(0, placement.upward ? roomAbove : roomBelow);
        }

        contentItem: Item {
            ListView {
                id: list
                objectName: "list"
                anchors.fill: parent
                clip: true
                model: control.popup.visible ? control.delegateModel : null
                currentIndex: control.highlightedIndex
                boundsBehavior: Flickable.StopAtBounds
            }

            GMScrollBar {
                flickable: list
            }
        }

        background: Rectangle {
            radius: 8
            color: "white"

            // The corners along the box stay square.
            Rectangle {
                width: parent.width
                height: parent.radius
                y: placement.upward ? parent.height - height : 0
                color: parent.color
            }
        }
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 40
        radius: 8
        color: "white"

        // While the list is open, the corners that meet it are square.
        Rectangle {
            visible: control.popup.visible
            width: parent.width
            height: parent.radius
            y: placement.upward ? 0 : parent.height - height
            color: parent.color
        }
    }
}
