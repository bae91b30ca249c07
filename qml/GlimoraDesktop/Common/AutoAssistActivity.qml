import QtQuick
import QtQuick.Particles

// Shows that an automatic detection runs: a glowing scan line sweeps up and down over the
// icon of the assist, which fades where the line passes the middle. When the detection ends
// the line fades out and then stops.
Item {
    id: overlay

    property bool running: false
    // Whether the scan line sweeps and emits; it outlasts running by the wind-down.
    readonly property bool lineRunning: line.running

    function startLine() {
        windDown.stop();
        stopTimer.stop();
        lineLayer.opacity = 1;
        line.running = true;
    }

    function windDownLine() {
        windDown.restart();
        stopTimer.restart();
    }

    anchors.fill: parent

    onRunningChanged: running ? startLine() : windDownLine()
    Component.onCompleted: {
        if (running)
            startLine();
    }

    QtObject {
        id: line
        property bool running: false
    }

    Image {
        objectName: "assistIcon"
        anchors.centerIn: parent
        source: "qrc:/AutoAssistIcon.png"
        visible: overlay.running
        opacity: overlay.height > 0 ? Math.min(1, 1.5 * Math.abs(scanLine.y - overlay.height / 2) / overlay.height) : 1
    }

    Item {
        id: lineLayer
        objectName: "scanLineLayer"
        anchors.fill: parent
        visible: line.running

        ParticleSystem {
            id: particles
            anchors.fill: parent
            running: line.running

            ImageParticle {
                anchors.fill: parent
                system: particles
                source: "qrc:///particleresources/glowdot.png"
                color: Qt.rgba(74 / 255, 135 / 255, 114 / 255, 0.1)
            }
        }

        Item {
            id: scanLine
            objectName: "scanLine"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 25
            width: parent.width * 0.7
            height: 20

            Emitter {
                anchors.fill: parent
                system: particles
                enabled: line.running
                shape: MaskShape {
                    source: "qrc:/AutoAssistScanLine.png"
                }
                emitRate: 2500
                lifeSpan: 920
                size: 12
                velocityFromMovement: 1.2
                acceleration: PointDirection {
                    xVariation: 10
                    yVariation: 10
                }
            }
        }
    }

    SequentialAnimation {
        running: line.running
        loops: Animation.Infinite

        NumberAnimation {
            target: scanLine
            property: "y"
            from: 25
            to: overlay.height - 25
            duration: 1600
        }
        NumberAnimation {
            target: scanLine
            property: "y"
            from: overlay.height - 25
            to: 25
            duration: 1600
        }
    }

    // The line fades out while it still sweeps, and is stopped by the timer once it is
    // invisible; its opacity comes back for the next run.
    SequentialAnimation {
        id: windDown

        PauseAnimation {
            duration: 1000
        }
        NumberAnimation {
            target: lineLayer
            property: "opacity"
            from: 1
            to: 0
            duration: 1600
        }
        PauseAnimation {
            duration: 1000
        }
        PropertyAction {
            target: lineLayer
            property: "opacity"
            value: 1
        }
    }

    Timer {
        id: stopTimer
        interval: 3200
        onTriggered: line.running = false
    }
}
