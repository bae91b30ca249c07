import QtQuick
import QtQuick.Controls

// A text field that can show an error state; Escape brings back the text it had when it got
// the focus.
TextField {
    id: control

    property bool errorState: false

    QtObject {
        id: edit
        property string textOnFocus
    }

    selectByMouse: true
    implicitHeight: 44

    onActiveFocusChanged: {
        if (activeFocus)
            edit.textOnFocus = text;
    }

    Keys.onEscapePressed: {
        text = edit.textOnFocus;
        focus = false;
    }

    GMFieldErrorMarks {
        anchors.fill: parent
        visible: control.errorState
        hovered: control.hovered
    }
}
