import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "GMComboBox"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: comboComponent
        GMComboBox {
            x: 20
            width: 200
        }
    }

    readonly property var longList: ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
        "eleven"]

    // A long list opens towards the larger room, stays 20 inside the window and scrolls; a short
    // one opens whole on the side where it fits, even when its box is near the window's bottom.
    function test_listOpensWhereThereIsRoom_data() {
        return [
            { tag: "long list, box near the top", y: 10, model: longList, upward: false, scrolls: true },
            { tag: "long list, box near the bottom", y: 340, model: longList, upward: true, scrolls: true },
            { tag: "short list, box near the top", y: 10, model: ["JPG", "PNG"], upward: false, scrolls: false },
            { tag: "short list, box near the bottom", y: 300, model: ["JPG", "PNG"], upward: true, scrolls: false }
        ];
    }

    function test_listOpensWhereThereIsRoom(data) {
        const combo = createTemporaryObject(comboComponent, testCase, { y: data.y, model: data.model });
        combo.popup.open();
        tryCompare(combo.popup, "opened", true);
        compare(combo.popupDirectionIsUpward, data.upward);
        const list = findChild(combo.popup.contentItem, "list");
        const listTop = combo.popup.contentItem.mapToItem(testCase, 0, 0).y;
        const listBottom = listTop + combo.popup.height;
        // The list meets the box's drawn edge, not the control's outer insets.
        const box = combo.background.mapToItem(testCase, 0, 0);
        if (data.upward)
            compare(listBottom, box.y);
        else
            compare(listTop, box.y + combo.background.height);
        if (data.scrolls) {
            compare(data.upward ? listTop : listBottom, data.upward ? 20 : testCase.height - 20);
            verify(list.contentHeight > list.height);
        } else {
            compare(list.height, list.contentHeight);
            compare(list.count, data.model.length);
        }
        combo.popup.close();
        tryCompare(combo.popup, "visible", false);
    }
}
