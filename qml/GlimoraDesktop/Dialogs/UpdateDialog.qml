import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../UIControls"

// The course of an update the user asked for, as the updates controller reports it: the
// check, the release found with its notes, the download, the release ready to install, or
// the failure. Every way of closing it, Escape included, dismisses the update.
GMModalDialog {
    id: dialog

    // The updates controller.
    property QtObject updates

    // The controller's states.
    readonly property int stateIdle: 0
    readonly property int stateChecking: 1
    readonly property int stateAvailable: 2
    readonly property int stateDownloading: 3
    readonly property int stateReady: 4
    readonly property int stateUpToDate: 5
    readonly property int stateError: 6

    readonly property int updateState: updates ? updates.state : stateIdle
    // Idle and states this dialog does not know show the check.
    readonly property int shownState: updateState >= stateAvailable && updateState <= stateError ? updateState : stateChecking

    readonly property string titleText: {
        switch (shownState) {
        case stateUpToDate:
            return qsTr("You're up to date") + ApplicationController.emptyString;
        case stateAvailable:
            return qsTr("Version %1 is available").arg(updates.availableVersion) + ApplicationController.emptyString;
        case stateDownloading:
            return qsTr("Downloading update…") + ApplicationController.emptyString;
        case stateReady:
            return qsTr("Update ready to install") + ApplicationController.emptyString;
        case stateError:
            return qsTr("Update failed") + ApplicationController.emptyString;
        default:
            return qsTr("Checking for updates...") + ApplicationController.emptyString;
        }
    }

    readonly property string detailText: {
        switch (shownState) {
        case stateUpToDate:
            return qsTr("Glimora %1 is the latest version.").arg(updates.currentVersion) + ApplicationController.emptyString;
        case stateAvailable: {
            const size = updates.formattedSize !== "" ? qsTr("Download size: %1").arg(updates.formattedSize) : "";
            return qsTr("You have %1. %2").arg(updates.currentVersion).arg(size) + ApplicationController.emptyString;
        }
        case stateDownloading:
            return updates.downloadProgress + "%";
        case stateReady:
            return qsTr("Version %1 has been downloaded. Restart Glimora to install it.").arg(updates.availableVersion)
                    + ApplicationController.emptyString;
        case stateError:
            return updates.errorString;
        default:
            return "";
        }
    }

    // A button without a face of its own: its caption in bold accent.
    component FlatAccentButton: Button {
        id: flatButton
        flat: true
        focusPolicy: Qt.NoFocus
        contentItem: Label {
            text: flatButton.text
            color: flatButton.Material.accent
            font.pixelSize: 16
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    destroyOnClose: false
    closePolicy: Popup.CloseOnEscape
    header: null
    padding: 16
    topPadding: 16
    width: 520
    height: shownState === stateAvailable ? 440 : 280
    bgColor: Material.background

    onClosed: {
        if (updates)
            updates.dismiss();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            Image {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 100
                Layout.preferredHeight: 100
                fillMode: Image.PreserveAspectFit
                source: "qrc:/GMRLogo.png"
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 12

                Label {
                    objectName: "titleLabel"
                    Layout.fillWidth: true
                    text: dialog.titleText
                    color: "white"
                    font.family: "Helvetica Neue"
                    font.pixelSize: 18
                    font.bold: true
                    renderType: Text.NativeRendering
                    wrapMode: Text.WordWrap
                }

                Label {
                    objectName: "detailLabel"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: dialog.detailText
                    color: dialog.shownState === dialog.stateError ? Qt.rgba(1, 0.45, 0.45, 1) : Qt.rgba(0.8, 0.8, 0.8, 1)
                    font.family: "Helvetica Neue"
                    font.pixelSize: 14
                    renderType: Text.NativeRendering
                    wrapMode: Text.WordWrap
                }

                BusyIndicator {
                    objectName: "busyIndicator"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialog.shownState === dialog.stateChecking
                    running: dialog.updateState === dialog.stateChecking
                }

                ProgressBar {
                    objectName: "downloadProgress"
                    Layout.fillWidth: true
                    visible: dialog.shownState === dialog.stateDownloading
                    from: 0
                    to: 100
                    value: dialog.updates ? dialog.updates.downloadProgress : 0
                }

                ScrollView {
                    objectName: "releaseNotesView"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: dialog.shownState === dialog.stateAvailable
                    contentWidth: availableWidth
                    clip: true

                    TextArea {
                        objectName: "releaseNotes"
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.MarkdownText
                        text: dialog.updates ? dialog.updates.releaseNotes : ""
                        font.pixelSize: 13
                        background: null
                    }
                }

                Item {
                    Layout.fillHeight: true
                    visible: dialog.shownState !== dialog.stateAvailable
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12

            FlatAccentButton {
                objectName: "laterButton"
                visible: dialog.shownState === dialog.stateAvailable || dialog.shownState === dialog.stateReady
                text: qsTr("Later") + ApplicationController.emptyString
                onClicked: dialog.close()
            }

            GMDialogButton {
                objectName: "downloadButton"
                visible: dialog.shownState === dialog.stateAvailable
                implicitWidth: 200
                text: qsTr("Download and Install") + ApplicationController.emptyString
                onClicked: dialog.updates.downloadUpdate()
            }

            GMDialogButton {
                objectName: "restartButton"
                visible: dialog.shownState === dialog.stateReady
                implicitWidth: 140
                text: qsTr("Restart Now") + ApplicationController.emptyString
                onClicked: dialog.updates.installAndRestart()
            }

            FlatAccentButton {
                objectName: "closeButton"
                visible: dialog.shownState === dialog.stateUpToDate || dialog.shownState === dialog.stateError
                text: qsTr("Close") + ApplicationController.emptyString
                onClicked: dialog.close()
            }
        }
    }
}
