import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../UIControls"

// Asks before a case goes. A local case can only be deleted; a cloud case on this computer can
// be removed from it alone or everywhere; a cloud case not on this computer only everywhere.
GMModalDialog {
    id: dialog

    property var caseId
    property int storageType: 0
    property bool isAvailableLocally: true
    property url previewSource

    readonly property bool localCase: storageType === 0

    // removeFromCloud: false for this computer only.
    signal deleteChosen(var caseId, bool removeFromCloud)

    title: qsTr("Confirm Deletion") + ApplicationController.emptyString
    // Wider where the buttons' captions in the language need it.
    width: Math.max(420, choices.implicitWidth + leftPadding + rightPadding)
    height: 300

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            CircularImage {
                objectName: "casePicture"
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                source: dialog.previewSource
            }

            Label {
                objectName: "question"
                Layout.fillWidth: true
                text: qsTr("Are you sure you want to delete this case?") + ApplicationController.emptyString
                color: "#2f2f2f"
                font.pixelSize: 16
                wrapMode: Text.WordWrap
            }
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            id: choices

            // One width for the buttons: the widest caption's, at the size of every caption.
            readonly property real buttonWidth: Math.max(cancelButton.implicitWidth,
                                                         deleteLocalButton.visible ? deleteLocalButton.implicitWidth : 0,
                                                         deleteEverywhereButton.implicitWidth)

            Layout.fillWidth: true
            spacing: 12

            GMDialogButton {
                id: cancelButton
                objectName: "cancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: choices.buttonWidth
                text: qsTr("Cancel") + ApplicationController.emptyString
                bgColor: "#8a8a8a"
                onClicked: dialog.close()
            }

            GMDialogButton {
                id: deleteLocalButton
                objectName: "deleteLocalButton"
                Layout.fillWidth: true
                Layout.preferredWidth: choices.buttonWidth
                visible: !dialog.localCase && dialog.isAvailableLocally
                text: qsTr("Delete Local") + ApplicationController.emptyString
                bgColor: "#8a8a8a"
                onClicked: {
                    dialog.deleteChosen(dialog.caseId, false);
                    dialog.close();
                }
            }

            GMDialogButton {
                id: deleteEverywhereButton
                objectName: "deleteEverywhereButton"
                Layout.fillWidth: true
                Layout.preferredWidth: choices.buttonWidth
                text: (dialog.localCase ? qsTr("Delete Case") : qsTr("Delete Everywhere")) + ApplicationController.emptyString
                bgColor: "#d9534f"
                onClicked: {
                    dialog.deleteChosen(dialog.caseId, true);
                    dialog.close();
                }
            }
        }
    }
}
