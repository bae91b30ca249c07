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
        // The room above and below the box inside the window's margins, measured as the list
        // opens. The list's own height is known only once its rows exist, so the side follows
        // it from there.
        property real roomAbove: 0
        property real roomBelow: 0
        readonly property bool upward: listPopup.listHeight > roomBelow && roomAbove > roomBelow
        readonly property real room: Math.max(0, upward ? roomAbove : roomBelow)
    }

    Material.theme: Material.Light
    // The window's foreground is white, which would vanish on the light box and list.
    Material.foreground: "#2f2f2f"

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

        // A popup takes its style from the window, not from the box: the list is given the
        // box's light theme and dark text, or its rows would be white on white.
        Material.theme: control.Material.theme
        Material.foreground: control.Material.foreground
        Material.accent: control.Material.accent

        // Against the box's drawn edge, not its outer insets.
        y: placement.upward ? control.topInset - height : control.height - control.bottomInset
        width: control.width
        height: Math.min(listHeight, placement.room)
        padding: 0

        onAboutToShow: {
            const boxTop = control.mapToItem(null, 0, control.topInset).y;
            const boxBottom = control.mapToItem(null, 0, control.height - control.bottomInset).y;
            placement.roomBelow = windowHeight - control.windowMargin - boxBottom;
            placement.roomAbove = boxTop - control.windowMargin;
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
