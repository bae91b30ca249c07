import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "FontAwesome"

// How the drawer draws one of its entries: a separator line, a grey name line, or a step that
// can be clicked, highlighted while it is the current one.
Item {
    id: delegate

    property QtObject entry
    property bool active: false
    property int itemWidth: 220
    property int textPixelSize: 18

    signal clicked(int step)

    width: itemWidth
    height: entry.kind === NavigationMenuItem.Separator ? 17 : 48
    visible: entry.kind !== NavigationMenuItem.Title || entry.text.trim() !== ""

    Rectangle {
        visible: delegate.entry.kind === NavigationMenuItem.Separator
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.2)
    }

    Label {
        visible: delegate.entry.kind === NavigationMenuItem.Title
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 16
        width: parent.width - 16
        text: delegate.entry.text
        color: Qt.rgba(0.5, 0.5, 0.5, 1)
        font.pixelSize: 18
        elide: Text.ElideRight
    }

    ItemDelegate {
        objectName: "stepItem"
        visible: delegate.entry.kind === NavigationMenuItem.Step
        anchors.fill: parent
        enabled: delegate.entry.enabled
        highlighted: delegate.active
        text: delegate.entry.text
        font.pixelSize: delegate.textPixelSize
        rightPadding: delegate.entry.external ? 40 : 16
        onClicked: delegate.clicked(delegate.entry.step)

        Label {
            visible: delegate.entry.external
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: FontAwesome.externalLink
            font.family: FontAwesome.fontFamily
            font.pixelSize: 16
            opacity: parent.enabled ? 1 : 0.4
        }
    }
}
