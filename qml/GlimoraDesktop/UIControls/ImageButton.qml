import QtQuick
import QtQuick.Controls

// A button drawn by images, one per state, with an optional caption at its bottom.
Item {
    id: control

    property int tag: 0
    property url normalIcon
    property url hoveredIcon
    property url pressedIcon
    property url disabledIcon: normalIcon
    property int fillMode: Image.Stretch
    readonly property alias label: caption
    property string text
    property color textColor: "black"
    property bool textBold: false
    property int fontSize: 12
    property bool checked: false
    readonly property alias pressed: mouseArea.pressed
    property bool hoverEnabled: true

    signal clicked(int tag)

    implicitWidth: icon.sourceSize.width
    implicitHeight: icon.sourceSize.height

    Image {
        id: icon
        objectName: "icon"
        anchors.fill: parent
        fillMode: control.fillMode
        source: control.normalIcon
    }

    Label {
        id: caption
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        text: control.text
        color: control.textColor
        font.bold: control.textBold
        font.pixelSize: control.fontSize
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: control.hoverEnabled
        onClicked: control.clicked(control.tag)
    }

    // Tested in order: the first state whose condition holds wins.
    states: [
        State {
            name: "disabled"
            when: !control.enabled && control.disabledIcon.toString() !== ""
            PropertyChanges {
                target: icon
                source: control.disabledIcon
            }
            PropertyChanges {
                target: control
                opacity: 0.3
            }
        },
        State {
            name: "pressed"
            when: control.enabled && mouseArea.pressed
            PropertyChanges {
                target: icon
                source: control.pressedIcon.toString() !== "" ? control.pressedIcon : control.normalIcon
            }
            PropertyChanges {
                target: control
                opacity: 0.9
            }
        },
        State {
            name: "hovered"
            when: mouseArea.containsMouse
            PropertyChanges {
                target: icon
                source: control.hoveredIcon.toString() !== "" ? control.hoveredIcon : control.normalIcon
            }
        }
    ]
}
