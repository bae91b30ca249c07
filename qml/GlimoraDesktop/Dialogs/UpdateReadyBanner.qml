import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../UIControls"

// A small panel that offers to restart into an update downloaded in the background. It hides
// itself on either answer and leaves the answer to whoever placed it.
Rectangle {
    id: banner

    // The updates controller.
    property QtObject updates
    property string version: updates ? updates.availableVersion : ""

    signal restartRequested
    signal dismissed

    width: 360
    height: 88
    radius: 12
    color: Material.background
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)
    visible: false

    Label {
        objectName: "messageLabel"
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.margins: 16
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Version %1 is ready. Restart to install.").arg(banner.version) + ApplicationController.emptyString
        color: "white"
        font.family: "Helvetica Neue"
        font.pixelSize: 13
        renderType: Text.NativeRendering
        wrapMode: Text.WordWrap
    }

    Column {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Button {
            objectName: "laterButton"
            anchors.right: parent.right
            width: 72
            height: 32
            topInset: 0
            bottomInset: 0
            flat: true
            focusPolicy: Qt.NoFocus
            text: qsTr("Later") + ApplicationController.emptyString
            onClicked: {
                banner.visible = false;
                banner.dismissed();
            }
        }

        GMDialogButton {
            objectName: "restartButton"
            width: 120
            height: 32
            text: qsTr("Restart Now") + ApplicationController.emptyString
            onClicked: {
                banner.visible = false;
                banner.restartRequested();
            }
        }
    }
}
