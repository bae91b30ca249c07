import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../UIControls"

// Offers to remove an older installation of the program that can no longer be updated.
GMModalDialog {
    id: dialog

    // The updates controller, which knows the old installation's folder and removes it.
    property QtObject updates

    destroyOnClose: false
    header: null
    topPadding: 16
    width: 500
    height: 300
    bgColor: Material.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            Image {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 80
                Layout.preferredHeight: 80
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
                    text: qsTr("Remove the previous version of Glimora?") + ApplicationController.emptyString
                    color: "white"
                    font.family: "Helvetica Neue"
                    font.pixelSize: 16
                    font.bold: true
                    renderType: Text.NativeRendering
                    wrapMode: Text.WordWrap
                }

                Label {
                    objectName: "detailLabel"
                    Layout.fillWidth: true
                    text: qsTr("Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:")
                          + "\n" + (dialog.updates ? dialog.updates.legacyInstallDir : "") + "\n\n"
                          + qsTr("This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.")
                          + ApplicationController.emptyString
                    color: Qt.rgba(0.8, 0.8, 0.8, 1)
                    font.family: "Helvetica Neue"
                    font.pixelSize: 14
                    renderType: Text.NativeRendering
                    wrapMode: Text.Wrap
                }

                Item {
                    Layout.fillHeight: true
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12

            Button {
                objectName: "notNowButton"
                flat: true
                focusPolicy: Qt.NoFocus
                text: qsTr("Not now") + ApplicationController.emptyString
                onClicked: {
                    dialog.updates.skipLegacyCleanup();
                    dialog.close();
                }
            }

            GMDialogButton {
                objectName: "removeButton"
                implicitWidth: 120
                text: qsTr("Remove") + ApplicationController.emptyString
                onClicked: {
                    dialog.updates.removeLegacyInstall();
                    dialog.close();
                }
            }
        }
    }
}
