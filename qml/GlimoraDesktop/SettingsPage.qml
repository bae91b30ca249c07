import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "Common"
import "Settings"
import "UIControls"

// The settings page: the signed-in account with its case storage and the sign-out, the
// interface's language and presenter mode, and the program's version.
Item {
    id: page

    // The session of the signed-in user.
    property QtObject sessionController
    // The shell's persistent settings object; its presenterModeEnabled switches the touch
    // visualiser of the main window on and off.
    property QtObject shellSettings

    readonly property int cloudCount: DocumentController.galleryModel ? DocumentController.galleryModel.cloudCount : 0
    readonly property int cloudQuota: sessionController ? sessionController.cloudQuota : 0
    // Red once the quota is reached, yellow from four fifths of it (counted in whole numbers,
    // so that no rounding of 0.8 × quota moves the boundary).
    readonly property color storageColor: cloudCount >= cloudQuota ? "red"
                                          : cloudCount * 5 >= cloudQuota * 4 ? "#DDDD1F" : Material.accent

    component RowLabel: Label {
        Layout.preferredWidth: 200
        color: "#cecece"
        font.family: "Helvetica Neue"
        font.pixelSize: 16
        renderType: Text.NativeRendering
        wrapMode: Text.WordWrap
    }

    component Divider: Image {
        Layout.fillWidth: true
        Layout.preferredHeight: 2
        source: "qrc:/Settings/Divider_setting.png"
        fillMode: Image.Stretch
    }

    HeaderBar {
        id: header
        objectName: "headerBar"
        anchors.left: parent.left
        anchors.right: parent.right
        caption: qsTr("Settings") + ApplicationController.emptyString
        nextButtonVisible: false
    }

    Image {
        id: panel
        objectName: "settingsPanel"
        anchors.top: header.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(640, page.width - 40)
        height: Math.min(content.implicitHeight + 50, page.height - header.height - 40)
        source: "qrc:/LoginScreen/group_box.png"
        fillMode: Image.Stretch

        Flickable {
            anchors.fill: parent
            anchors.margins: 20
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: content
                width: parent.width
                spacing: 20

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 20

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        SectionHeader {
                            text: qsTr("Glimora Account") + ApplicationController.emptyString
                        }

                        Divider {}

                        SectionTextItem {
                            objectName: "accountRow"
                            Layout.fillWidth: true
                            labelText: qsTr("Signed in as") + ApplicationController.emptyString
                            valueText: page.sessionController ? page.sessionController.email : ""
                        }
                    }

                    Rectangle {
                        id: signOutTile
                        objectName: "signOutTile"
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 120
                        radius: 12
                        color: "transparent"
                        border.width: 2
                        border.color: signOutArea.containsMouse || signOutArea.pressed ? Qt.lighter(Material.accent, 1.1)
                                                                                       : Material.accent

                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: parent.top
                            anchors.topMargin: 14
                            width: 60
                            height: 60
                            fillMode: Image.PreserveAspectFit
                            source: "qrc:/Chat/userPlaceholder.png"
                        }

                        Label {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 10
                            height: 28
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: qsTr("Sign Out") + ApplicationController.emptyString
                            color: "white"
                            font.family: "Helvetica Neue"
                            font.pixelSize: 17
                            minimumPixelSize: 12
                            fontSizeMode: Text.HorizontalFit
                            renderType: Text.NativeRendering
                        }

                        MouseArea {
                            id: signOutArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: {
                                if (page.sessionController)
                                    page.sessionController.logout();
                            }
                        }
                    }
                }

                SectionTextItem {
                    objectName: "storageRow"
                    Layout.fillWidth: true
                    labelText: qsTr("Case Storage") + ApplicationController.emptyString
                    valueText: qsTr("%1 / %2 cases").arg(page.cloudCount).arg(page.cloudQuota) + ApplicationController.emptyString
                    valueTextColor: page.storageColor
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    SectionHeader {
                        text: qsTr("Interface Settings") + ApplicationController.emptyString
                    }

                    Divider {}

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        RowLabel {
                            text: qsTr("Language") + ApplicationController.emptyString
                        }

                        LanguageCombobox {
                            objectName: "languageChooser"
                            Layout.preferredWidth: 160
                            Material.theme: Material.Light
                            Component.onCompleted: background.color = "#eeeeee"
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        RowLabel {
                            text: qsTr("Presenter Mode (Display Touch/Mouse Points)") + ApplicationController.emptyString
                        }

                        GMSwitch {
                            objectName: "presenterSwitch"
                            Layout.preferredWidth: 66
                            Layout.preferredHeight: 33
                            indicator.width: 66
                            indicator.height: 33
                            enabled: page.shellSettings !== null
                            checked: page.shellSettings ? page.shellSettings.presenterModeEnabled : false
                            onToggled: page.shellSettings.presenterModeEnabled = checked
                        }
                    }
                }

                Item {
                    Layout.preferredHeight: 60
                }

                Image {
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 200 * sourceSize.height / Math.max(1, sourceSize.width)
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/Settings/Quorvane_setting.png"
                }
            }
        }
    }

    Label {
        objectName: "versionLabel"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        text: qsTr("Version") + " " + Qt.application.version + ApplicationController.emptyString
        color: "white"
        font.family: "Helvetica Neue"
        font.pixelSize: 19
        renderType: Text.NativeRendering
    }
}
