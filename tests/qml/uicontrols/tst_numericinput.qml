import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "GMNumericInput"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: inputComponent
        GMNumericInput {
            width: 160
            from: 0
            to: 1
            decimals: 1
            suffix: " mm"
            value: 0.5
        }
    }

    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function focusedInput() {
        const input = createTemporaryObject(inputComponent, testCase);
        input.forceActiveFocus();
        verify(input.activeFocus);
        compare(input.text, "0.5");
        input.selectAll();
        return input;
    }

    function test_typedNumberIsTakenClamped_data() {
        return [
            { tag: "above the range", typed: "1.7", value: 1.0, shown: "1.0 mm" },
            { tag: "in the range", typed: "0.3", value: 0.3, shown: "0.3 mm" },
            { tag: "at the bottom", typed: "0", value: 0.0, shown: "0.0 mm" }
        ];
    }

    function test_typedNumberIsTakenClamped(data) {
        const input = focusedInput();
        type(data.typed);
        keyClick(Qt.Key_Return);
        verify(!input.activeFocus);
        fuzzyCompare(input.value, data.value, 1e-9);
        compare(input.text, data.shown);
    }

    function test_endOfEditingTakesTheTypedNumber() {
        const input = focusedInput();
        type("0.8");
        input.focus = false;
        fuzzyCompare(input.value, 0.8, 1e-9);
        compare(input.text, "0.8 mm");
    }

    function test_escapeKeepsTheOldValue() {
        const input = focusedInput();
        type("0.9");
        keyClick(Qt.Key_Escape);
        verify(!input.activeFocus);
        compare(input.value, 0.5);
        compare(input.text, "0.5 mm");
    }

    function test_valueFromOutsideIsClamped_data() {
        return [
            { tag: "above", from: 0, to: 1, value: 3, clamped: 1, shown: "1.0 mm" },
            { tag: "below", from: 0, to: 1, value: -2, clamped: 0, shown: "0.0 mm" },
            { tag: "inside", from: 0, to: 1, value: 0.25, clamped: 0.25, shown: "0.3 mm" },
            { tag: "reversed range", from: 2, to: -2, value: 3, clamped: 2, shown: "2.0 mm" }
        ];
    }

    function test_valueFromOutsideIsClamped(data) {
        const input = createTemporaryObject(inputComponent, testCase, { from: data.from, to: data.to });
        input.value = data.value;
        compare(input.value, data.clamped);
        compare(input.text, data.shown);
    }
}
