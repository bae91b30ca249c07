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
    width: 420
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
            Layout.fillWidth: true
            spacing: 12

            GMDialogButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                text: qsTr("Cancel") + ApplicationController.emptyString
                bgColor: "#8a8a8a"
                onClicked: dialog.close()
            }

            GMDialogButton {
                objectName: "deleteLocalButton"
                Layout.fillWidth: true
                visible: !dialog.localCase && dialog.isAvailableLocally
                text: qsTr("Delete Local") + ApplicationController.emptyString
                bgColor: "#8a8a8a"
                onClicked: {
                    dialog.deleteChosen(dialog.caseId, false);
                    dialog.close();
                }
            }

            GMDialogButton {
                objectName: "deleteEverywhereButton"
                Layout.fillWidth: true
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
