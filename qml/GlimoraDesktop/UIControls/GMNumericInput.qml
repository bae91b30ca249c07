import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A field for one number in a range: it shows the value in the current locale with its suffix,
// takes the typed number on Return or when editing ends, and gives it up on Escape.
TextField {
    id: control

    property string suffix
    property int decimals: 1
    property real from: 0.0
    property real to: 1.0
    property real value: 0.0

    readonly property real minimum: Math.min(from, to)
    readonly property real maximum: Math.max(from, to)

    QtObject {
        id: edit
        property real valueOnFocus
        property bool cancelled: false
    }

    function clamped(number) {
        return Math.max(minimum, Math.min(number, maximum));
    }

    function formatted(withSuffix) {
        const number = Number(value).toLocaleString(Qt.locale(), 'f', decimals);
        return withSuffix ? number + suffix : number;
    }

    function applyTypedText() {
        let typed;
        try {
            typed = Number.fromLocaleString(Qt.locale(), text);
        } catch (error) {
            return;
        }
        value = clamped(typed);
    }

    implicitHeight: 38
    // The style's paddings suit an underlined field: none at the sides, and above and below so
    // much that a line no longer fits a box of this height. In the filled box the number would
    // start under its edge and its focus frame, and the field would scroll to its cursor.
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    color: enabled ? "#2f2f2f" : "#808080"

    validator: DoubleValidator {
        bottom: control.minimum
        top: control.maximum
        decimals: control.decimals
        notation: DoubleValidator.StandardNotation
        locale: Qt.locale().name
    }

    Component.onCompleted: {
        value = clamped(value);
        text = formatted(true);
    }

    onValueChanged: {
        if (activeFocus)
            return;
        const inRange = clamped(value);
        if (inRange !== value) {
            value = inRange;
            return;
        }
        text = formatted(true);
    }

    onActiveFocusChanged: {
        if (activeFocus) {
            edit.valueOnFocus = value;
            edit.cancelled = false;
            text = formatted(false);
            return;
        }
        if (!edit.cancelled)
            applyTypedText();
        text = formatted(true);
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            focus = false;
            event.accepted = true;
        } else if (event.key === Qt.Key_Escape) {
            edit.cancelled = true;
            value = edit.valueOnFocus;
            focus = false;
            event.accepted = true;
        }
    }

    background: Rectangle {
        implicitHeight: 38
        color: control.enabled ? "#FDFDFD" : "#CECECE"
        border.width: control.activeFocus ? 2 : 0
        border.color: control.Material.accent
    }
}
