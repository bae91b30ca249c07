import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../FontAwesome"
import "../UIControls"

// One case of the gallery: its picture with where it is stored, its name, when it was last
// opened, and the buttons that open or fetch it and delete it.
Rectangle {
    id: card

    property var caseId
    property string firstName
    property string lastName
    property var lastOpened
    property url previewSource
    property int storageType: 0
    property bool isAvailableLocally: true
    property bool isSampleCase: false

    readonly property string displayName: (firstName.length > 0 || lastName.length > 0)
                                          ? (firstName + " " + lastName).trim()
                                          : qsTr("Unnamed Case") + ApplicationController.emptyString
    readonly property bool cloudCase: storageType > 0

    signal openRequested(var caseId)
    signal deleteRequested(var caseId)
    signal downloadRequested(var caseId)
    signal syncRequested(var caseId)

    radius: 16
    border.color: "#cfcfcf"
    border.width: 2
    color: "white"

    MouseArea {
        anchors.fill: parent
        onDoubleClicked: {
            if (card.isAvailableLocally)
                card.openRequested(card.caseId);
            else
                card.downloadRequested(card.caseId);
        }
    }

    Item {
        id: pictureFrame
        objectName: "pictureFrame"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 92
        height: 92

        CircularImage {
            objectName: "picture"
            anchors.fill: parent
            source: card.previewSource
            opacity: card.isAvailableLocally ? 1 : 0.5
        }

        Rectangle {
            objectName: "pictureRing"
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: card.Material.accent
            border.width: 2
        }

        // Where the case is kept; overlapping the ring's foot so the card stays compact.
        Rectangle {
            objectName: "cloudBadge"
            visible: !card.isSampleCase
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.bottom
            width: 28
            height: 22
            radius: 11
            color: "white"

            Label {
                objectName: "cloudSymbol"
                anchors.centerIn: parent
                text: FontAwesome.cloud
                font.family: FontAwesome.fontFamily
                font.pixelSize: 16
                color: card.cloudCase ? card.Material.accent : "#a0a0a0"
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.syncRequested(card.caseId)
            }
        }
    }

    Column {
        anchors.left: pictureFrame.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Label {
            objectName: "nameLabel"
            width: parent.width
            text: card.displayName
            color: "#2f2f2f"
            font.family: "Helvetica Neue"
            font.pixelSize: 16
            minimumPixelSize: 12
            fontSizeMode: Text.HorizontalFit
            elide: Text.ElideRight
        }

        Label {
            objectName: "lastOpenedLabel"
            width: parent.width
            text: qsTr("Last opened on ") + Qt.formatDate(card.lastOpened, "MM/dd/yyyy") + ApplicationController.emptyString
            color: "#6f6f6f"
            font.family: "Helvetica Neue"
            font.pixelSize: 14
            font.italic: true
            elide: Text.ElideRight
        }

        Row {
            spacing: 8

            Button {
                id: openButton
                objectName: "openButton"
                height: 40
                text: (card.isAvailableLocally ? qsTr("Open") : qsTr("Download")) + ApplicationController.emptyString
                Material.background: card.Material.accent
                Material.foreground: "white"
                onClicked: {
                    if (card.isAvailableLocally)
                        card.openRequested(card.caseId);
                    else
                        card.downloadRequested(card.caseId);
                }
            }

            Button {
                objectName: "deleteButton"
                height: 40
                flat: true
                text: FontAwesome.trash
                font.family: FontAwesome.fontFamily
                font.pixelSize: 18
                Material.foreground: "#8a8a8a"
                Accessible.name: qsTr("Delete") + ApplicationController.emptyString
                onClicked: card.deleteRequested(card.caseId)
            }
        }
    }
}
