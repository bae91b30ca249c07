import QtQuick
import QtQuick.Controls
import QtQuick.Window

// A rounded panel in a popup window of its own, shown beside an item of its parent window and
// kept on the screen. Its children form its content.
Window {
    id: popover

    property Window parentWindow
    // The window's own title shows in a bar above the content when it is not empty.
    property color background: "#f2f2f2"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: 16
    property color titleColor: "#2f2f2f"
    // The window's own colour, around the rounded panel. It stays opaque: the program draws all
    // its windows with one OpenGL context, which a window with an alpha channel cannot use, so
    // such a window would never be drawn.
    property color overlayColor: background
    property real contentMargins: 16
    property int side: Qt.BottomEdge

    default property alias content: contentArea.data

    readonly property real titleBarHeight: title.length > 0 ? 32 : 0

    // Places the window by its side of the item, keeps it on the screen, shows and raises it.
    function showFromItem(item) {
        if (!parentWindow)
            return;
        const topLeft = item.mapToItem(null, 0, 0);
        const left = topLeft.x + parentWindow.x;
        const top = topLeft.y + parentWindow.y;
        const centreX = left + item.width / 2;
        const centreY = top + item.height / 2;
        let placedX = centreX - width / 2;
        let placedY = top + item.height;
        switch (side) {
        case Qt.LeftEdge:
            placedX = centreX;
            placedY = centreY - height / 2;
            break;
        case Qt.RightEdge:
            placedX = centreX - width;
            placedY = centreY - height / 2;
            break;
        case Qt.TopEdge:
            placedY = top - height;
            break;
        }
        x = Math.max(0, Math.min(placedX, Screen.desktopAvailableWidth - width));
        y = Math.max(0, Math.min(placedY, Screen.desktopAvailableHeight - height));
        show();
        raise();
    }

    // Closes the popover at the user's request and gives the keys back to the window it pops
    // from; without a window manager nothing else would.
    function dismiss() {
        close();
        if (parentWindow)
            parentWindow.requestActivate();
    }

    flags: Qt.Popup | Qt.FramelessWindowHint
    color: overlayColor
    width: contentArea.childrenRect.width + 2 * contentMargins
    height: titleBarHeight + contentArea.childrenRect.height + 2 * contentMargins

    onActiveChanged: {
        if (!active)
            hide();
    }

    Shortcut {
        sequence: "Escape"
        // The keys may stay with the parent window, which the window system can leave focused.
        context: Qt.ApplicationShortcut
        enabled: popover.visible
        onActivated: popover.dismiss()
    }

    // A press anywhere in the parent window closes the popover and goes no further, as a press
    // outside a popup does. Activation cannot tell: a window counts as active while its
    // transient parent has the focus. The parent window's overlay lies over all its content.
    MouseArea {
        parent: popover.visible && popover.parentWindow ? popover.parentWindow.Overlay.overlay : null
        anchors.fill: parent
        onPressed: popover.dismiss()
    }

    Rectangle {
        anchors.fill: parent
        radius: popover.radius
        color: popover.background
        border.color: popover.borderColor
        border.width: popover.borderWidth
        clip: true

        Rectangle {
            visible: popover.titleBarHeight > 0
            width: parent.width
            height: popover.titleBarHeight
            color: "#F2F2F2"

            Label {
                anchors.centerIn: parent
                text: popover.title
                color: popover.titleColor
                font.bold: true
            }

            Rectangle {
                anchors.top: parent.bottom
                width: parent.width
                height: 2
                color: "#DADADA"
            }
        }
    }

    Item {
        id: contentArea
        x: popover.contentMargins
        y: popover.titleBarHeight + popover.contentMargins
        width: childrenRect.width
        height: childrenRect.height
    }
}
