import QtQuick
import "../FontAwesome"

// The undo and redo buttons of an editor page, acting on the page's view controller.
Row {
    id: control

    property bool undoEnabled: false
    property bool redoEnabled: false
    property var controller

    spacing: 4

    GMGlyphButton {
        objectName: "undoButton"
        width: 44
        height: 44
        autoRepeat: false
        text: FontAwesome.undo
        font: Qt.font({ family: FontAwesome.fontFamily, pixelSize: 24 })
        enabled: control.undoEnabled
        glyphColor: enabled ? "white" : "darkgrey"
        onClicked: control.controller.undo()
    }

    GMGlyphButton {
        objectName: "redoButton"
        width: 44
        height: 44
        autoRepeat: false
        text: FontAwesome.redo
        font: Qt.font({ family: FontAwesome.fontFamily, pixelSize: 24 })
        enabled: control.redoEnabled
        glyphColor: enabled ? "white" : "darkgrey"
        onClicked: control.controller.redo()
    }
}
