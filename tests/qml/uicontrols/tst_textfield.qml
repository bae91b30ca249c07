import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "GMTextField"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: fieldComponent
        GMTextField {
            width: 200
            text: "before"
        }
    }

    // Escape brings back the text the field had when it got the focus, however often it was
    // changed since, and gives the focus up.
    function test_escapeRestoresTheTextOnFocus() {
        const field = createTemporaryObject(fieldComponent, testCase);
        field.forceActiveFocus();
        field.selectAll();
        keyClick(Qt.Key_A);
        field.text = "changed";
        keyClick(Qt.Key_Escape);
        verify(!field.activeFocus);
        compare(field.text, "before");

        field.forceActiveFocus();
        field.text = "kept";
        field.focus = false;
        field.forceActiveFocus();
        keyClick(Qt.Key_Escape);
        compare(field.text, "kept");
    }
}
