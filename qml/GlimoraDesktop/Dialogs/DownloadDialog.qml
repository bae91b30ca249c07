import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../Export"
import "../UIControls"

// The progress of a case download, or why it failed.
GMModalDialog {
    id: dialog

    property alias userText: message.text
    readonly property alias progressRing: ring
    // The case's picture inside the ring; the gallery sets its source.
    readonly property alias thumbnailImage: thumbnail

    // A download under way: the ring and the message in grey.
    function setNormalText(text) {
        ring.visible = true;
        noNetworkImage.visible = false;
        message.text = text;
        message.font.pixelSize = 18;
        message.color = "#5e5e5e";
    }

    // A failed download: the no-network picture and the message in red.
    function setErrorText(text) {
        ring.visible = false;
        noNetworkImage.visible = true;
        message.text = text;
        message.font.pixelSize = 14;
        message.color = "red";
    }

    title: qsTr("Download Files") + ApplicationController.emptyString
    topPadding: 32
    width: 336
    height: 440

    ColumnLayout {
        width: dialog.width - 16
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 24

        ProgressRing {
            id: ring
            objectName: "progressRing"
            Layout.alignment: Qt.AlignHCenter
            // The ring's own label is white for dark pages; this dialog is white.
            progTextInfoLabel.color: "#5e5e5e"
            thumbnailItem: Image {
                id: thumbnail
                fillMode: Image.PreserveAspectCrop
            }
        }

        Image {
            id: noNetworkImage
            objectName: "noNetworkImage"
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/no_wifi.png"
            visible: false
        }

        Label {
            id: message
            objectName: "message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.family: "Helvetica"
            font.pixelSize: 18
            color: "#5e5e5e"
        }
    }
}
