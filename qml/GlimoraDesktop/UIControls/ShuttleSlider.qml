import QtQuick
import QtQuick.Controls

// A slider whose handle rests in the middle: held away from it, it reports a step at a steady
// rate, larger the further out it is held.
Item {
    id: control

    property int updateInterval: 42
    property int orientation: Qt.Horizontal
    property real minStepValue: 0.001
    property real maxStepValue: 0.5

    signal deltaValueUpdated(real step)

    property real effectiveDelta: 0

    implicitWidth: slider.implicitWidth
    implicitHeight: slider.implicitHeight

    GMSlider {
        id: slider
        objectName: "slider"
        anchors.fill: parent
        orientation: control.orientation
        showValueGroove: false
        from: 0
        to: 1
        value: 0.5

        onMoved: control.effectiveDelta = (control.maxStepValue - control.minStepValue) * (value - 0.5)
        onPressedChanged: {
            if (!pressed) {
                value = 0.5;
                control.effectiveDelta = 0;
            }
        }
    }

    Timer {
        objectName: "stepTimer"
        interval: control.updateInterval
        repeat: true
        running: slider.pressed
        onTriggered: control.deltaValueUpdated(control.effectiveDelta)
    }
}
