import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "PopoverWindow"
    when: windowShown
    visible: true

    readonly property real screenWidth: Screen.desktopAvailableWidth
    readonly property real screenHeight: Screen.desktopAvailableHeight

    // A 300 x 200 window with a 20 x 20 item in it. Frameless, so that the window system
    // leaves it where the test puts it.
    Component {
        id: hostComponent
        Window {
            property alias anchorItem: anchorItem
            property alias pageInput: pageInput
            flags: Qt.Window | Qt.FramelessWindowHint
            width: 300
            height: 200
            visible: true

            // The page under the popover, which must not see a press that closes it.
            MouseArea {
                id: pageInput
                property int presses: 0
                anchors.fill: parent
                onPressed: ++presses
            }

            Item {
                id: anchorItem
                width: 20
                height: 20
            }
        }
    }

    // 168 x 68 of content in margins of 16: a 200 x 100 window.
    Component {
        id: popoverComponent
        PopoverWindow {
            Rectangle {
                width: 168
                height: 68
            }
        }
    }

    // host: the window's position; item: the item's position in it; x, y: where the popover
    // goes, as a function of the screen's available size.
    function test_placedBySideAndKeptOnScreen_data() {
        return [
            { tag: "bottom", side: Qt.BottomEdge, host: [100, 100], item: [140, 90],
              x: (w, h) => 150, y: (w, h) => 210 },
            { tag: "top", side: Qt.TopEdge, host: [100, 200], item: [140, 90],
              x: (w, h) => 150, y: (w, h) => 190 },
            { tag: "left", side: Qt.LeftEdge, host: [100, 100], item: [140, 90],
              x: (w, h) => 250, y: (w, h) => 150 },
            { tag: "right", side: Qt.RightEdge, host: [100, 100], item: [140, 90],
              x: (w, h) => 50, y: (w, h) => 150 },
            { tag: "bottom, past the screen's bottom", side: Qt.BottomEdge, host: [100, -1], item: [140, 170],
              x: (w, h) => 150, y: (w, h) => h - 100 },
            { tag: "top, past the screen's top", side: Qt.TopEdge, host: [100, 0], item: [140, 10],
              x: (w, h) => 150, y: (w, h) => 0 },
            { tag: "right, past the screen's left", side: Qt.RightEdge, host: [0, 100], item: [10, 90],
              x: (w, h) => 0, y: (w, h) => 150 },
            { tag: "left, past the screen's right", side: Qt.LeftEdge, host: [-1, 100], item: [260, 90],
              x: (w, h) => w - 200, y: (w, h) => 150 }
        ];
    }

    function test_placedBySideAndKeptOnScreen(data) {
        // -1 stands for "against the screen's far edge".
        const hostX = data.host[0] < 0 ? screenWidth - 300 : data.host[0];
        const hostY = data.host[1] < 0 ? screenHeight - 200 : data.host[1];
        const host = createTemporaryObject(hostComponent, testCase, { x: hostX, y: hostY });
        waitForRendering(host.contentItem);
        compare(host.x, hostX);
        compare(host.y, hostY);
        host.anchorItem.x = data.item[0];
        host.anchorItem.y = data.item[1];

        const popover = createTemporaryObject(popoverComponent, testCase, { parentWindow: host, side: data.side });
        compare(popover.width, 200);
        compare(popover.height, 100);
        popover.showFromItem(host.anchorItem);
        verify(popover.visible);
        compare(popover.x, data.x(screenWidth, screenHeight));
        compare(popover.y, data.y(screenWidth, screenHeight));
        popover.hide();
    }

    function test_notShownWithoutParentWindow() {
        const host = createTemporaryObject(hostComponent, testCase);
        const popover = createTemporaryObject(popoverComponent, testCase);
        popover.showFromItem(host.anchorItem);
        verify(!popover.visible);
    }

    // Escape, or a press anywhere in the window it pops from, closes the popover as it would a
    // popup, whichever window the window system leaves active; the press goes no further.
    function test_closedByEscapeOrPressOutside_data() {
        return [
            { tag: "Escape", close: host => keyClick(Qt.Key_Escape) },
            { tag: "press in the parent window", close: host => mouseClick(host.pageInput, 280, 180) }
        ];
    }

    function test_closedByEscapeOrPressOutside(data) {
        const host = createTemporaryObject(hostComponent, testCase);
        waitForRendering(host.contentItem);
        const popover = createTemporaryObject(popoverComponent, testCase, { parentWindow: host });
        popover.showFromItem(host.anchorItem);
        waitForRendering(popover.contentItem);
        data.close(host);
        tryCompare(popover, "visible", false);
        compare(host.pageInput.presses, 0);
        // Once gone, nothing lies over the parent window's page any more.
        tryCompare(host.Overlay.overlay, "visible", false);
        mouseClick(host.pageInput, 280, 180);
        compare(host.pageInput.presses, 1);
    }
}
