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
            model: ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven"]
        }
    }

    // The list is longer than the window: it opens towards the larger room, stays 20 inside
    // the window and scrolls.
    function test_listOpensWhereThereIsRoom_data() {
        return [
            { tag: "box near the top", y: 10, upward: false },
            { tag: "box near the bottom", y: 340, upward: true }
        ];
    }

    function test_listOpensWhereThereIsRoom(data) {
        const combo = createTemporaryObject(comboComponent, testCase, { y: data.y });
        combo.popup.open();
        tryCompare(combo.popup, "opened", true);
        compare(combo.popupDirectionIsUpward, data.upward);
        const listTop = combo.popup.contentItem.mapToItem(testCase, 0, 0).y;
        const listBottom = listTop + combo.popup.height;
        if (data.upward) {
            compare(listBottom, combo.y);
            compare(listTop, 20);
        } else {
            compare(listTop, combo.y + combo.height);
            compare(listBottom, testCase.height - 20);
        }
        const list = findChild(combo.popup.contentItem, "list");
        verify(list.contentHeight > list.height);
        combo.popup.close();
        tryCompare(combo.popup, "visible", false);
    }
}
