import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../FontAwesome"

// One checkable segment of a row of choices.
Button {
    id: control

    property bool fontAwesomeIcon: false

    checkable: true
    focusPolicy: Qt.NoFocus
    implicitHeight: 40
    Layout.preferredHeight: 40
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    contentItem: Label {
        text: control.text
        color: control.checked ? "white" : "#808080"
        font.family: control.fontAwesomeIcon ? FontAwesome.fontFamily : control.font.family
        font.pixelSize: 16
        font.capitalization: Font.AllUppercase
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        color: control.checked ? Qt.lighter(control.Material.accent, 1.1) : "#FCFCFC"
    }
}
