import QtQuick

// The marks of an input the user must correct: a red bar at its right edge and a red underline
// that turns pink under the pointer. Fills the input it marks.
Item {
    property bool hovered: false

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 4
        color: "red"
    }

    Rectangle {
        objectName: "errorUnderline"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2
        color: parent.hovered ? "pink" : "red"
    }
}
