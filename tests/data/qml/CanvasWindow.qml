import QtQuick
import VellumItem 1.0

// The window of the canvas tests: a plain canvas of no size until a test gives it one, and a
// few panels that can lie over a canvas.
Item {
    width: 400
    height: 300

    VellumItem {
        objectName: "plainCanvas"
        width: 0
        height: 0
    }

    Rectangle {
        objectName: "panel"
        x: 300
        y: 20
        width: 60
        height: 40
        color: "transparent"
    }

    Rectangle {
        objectName: "hiddenPanel"
        visible: false
        width: 30
        height: 30
    }

    Rectangle {
        objectName: "fadedPanel"
        opacity: 0.01
        width: 30
        height: 30
    }

    Rectangle {
        objectName: "magnifierItem"
        visible: false
        width: 20
        height: 20
    }
}
