import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "GMScrollBar"
    when: windowShown
    visible: true
    width: 400
    height: 400

    // A 200-high view over a list of the given height.
    Component {
        id: listComponent
        Item {
            property alias list: list
            property alias bar: bar
            property alias listHeight: list.contentHeight

            width: 200
            height: 200

            Flickable {
                id: list
                width: 180
                height: 200
                contentWidth: 180
                contentHeight: 800
            }

            GMScrollBar {
                id: bar
                flickable: list
            }
        }
    }

    function makeList(listHeight) {
        return createTemporaryObject(listComponent, testCase, { listHeight: listHeight });
    }

    function test_shownOnlyWhenTheListOverflows_data() {
        return [
            { tag: "shorter than the view", listHeight: 150, visible: false },
            { tag: "as high as the view", listHeight: 200, visible: false },
            { tag: "longer than the view", listHeight: 800, visible: true }
        ];
    }

    function test_shownOnlyWhenTheListOverflows(data) {
        const view = makeList(data.listHeight);
        compare(view.bar.visible, data.visible);
    }

    function test_handleSize_data() {
        return [
            { tag: "a quarter in view", listHeight: 800, handleHeight: 50 },
            { tag: "a sliver in view", listHeight: 20000, handleHeight: 26 }
        ];
    }

    function test_handleSize(data) {
        const view = makeList(data.listHeight);
        compare(view.bar.width, 12);
        compare(view.bar.height, 200);
        compare(view.bar.x, view.list.width - view.bar.width);
        compare(findChild(view.bar, "handle").height, data.handleHeight);
    }

    // Over 600 of scroll range the 50-high handle travels 150.
    function test_handleFollowsTheList() {
        const view = makeList(800);
        view.list.contentY = 300;
        compare(findChild(view.bar, "handle").y, 75);
        view.list.contentY = 600;
        compare(findChild(view.bar, "handle").y, 150);
    }

    function test_clickInTheGrooveScrolls() {
        const view = makeList(800);
        mouseClick(view.bar, 6, 150);
        compare(view.list.contentY, 450);
    }

    function test_draggedHandleMovesTheList() {
        const view = makeList(800);
        const handle = findChild(view.bar, "handle");
        mousePress(handle, 5, 10);
        for (let dy = 10; dy <= 60; dy += 10)
            mouseMove(handle, 5, 10 + dy);
        mouseRelease(handle, 5, 10 + 60);
        verify(handle.y > 0);
        fuzzyCompare(view.list.contentY, handle.y * 600 / 150, 1e-6);
    }

    function test_scrollByQuarters_data() {
        return [
            { tag: "down", start: 0, down: true, contentY: 50 },
            { tag: "down to the end", start: 580, down: true, contentY: 600 },
            { tag: "up", start: 300, down: false, contentY: 250 },
            { tag: "up to the start", start: 20, down: false, contentY: 0 }
        ];
    }

    function test_scrollByQuarters(data) {
        const view = makeList(800);
        view.list.contentY = data.start;
        if (data.down)
            view.bar.scrollDown();
        else
            view.bar.scrollUp();
        compare(view.list.contentY, data.contentY);
    }
}
