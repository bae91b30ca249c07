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

    Rectangle {
        visible: control.errorState
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 4
        color: "red"
    }

    Rectangle {
        visible: control.errorState
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2
        color: control.hovered ? "pink" : "red"
    }
}
