import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The filled button of the dialogs' footers.
Button {
    id: control

    property int horizontalAlignment: Text.AlignHCenter
    property color bgColor: Material.accent
    property color bgColorHovered: Qt.lighter(bgColor, 1.1)
    property color textColor: "white"
    property color textColorHovered: "white"
    property bool textBold: false
    readonly property alias label: caption

    readonly property bool showsHover: enabled && hovered

    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.3
    // As wide as its caption at full size, in whole pixels as layouts give them: the caption
    // shrinks only to fit a width set narrower.
    implicitWidth: Math.max(60, Math.ceil(implicitContentWidth) + leftPadding + rightPadding)
    implicitHeight: 40
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    contentItem: Label {
        id: caption
        text: control.text
        color: control.showsHover ? control.textColorHovered : control.textColor
        font.pixelSize: 16
        font.bold: control.textBold
        minimumPixelSize: 12
        fontSizeMode: Text.HorizontalFit
        elide: Text.ElideRight
        horizontalAlignment: control.horizontalAlignment
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 40
        radius: 4
        color: control.showsHover ? control.bgColorHovered : control.bgColor
    }
}
