import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The drawer that lists the workflow steps: the signed-in user, the logo, the gallery, the open
// case's steps, the settings and the tutorials. An entry is enabled when its step is available;
// the current step's entry is drawn as active.
Drawer {
    id: menu

    property int currentIndex: -1
    // The signed-in user's and the open case's names, empty when there is none.
    property string userName
    property string caseName
    // Whether a step can be opened now; the host decides.
    property var stepAvailable: function (step) { return true; }
    // The language part of the interface's locale, which decides the widths and the text size.
    property string language

    readonly property int itemWidth: language === "ru" ? 240 : 220
    readonly property int itemTextPixelSize: ["es", "fr", "ru"].indexOf(language) >= 0 ? 16 : 18

    signal stepClicked(int step)

    width: ["pt", "es", "ru"].indexOf(language) >= 0 ? 270 : 230

    readonly property list<NavigationMenuItem> entries: [
        NavigationMenuItem { kind: NavigationMenuItem.Separator },
        NavigationMenuItem {
            step: 0
            text: qsTr("Case Gallery") + ApplicationController.emptyString
            enabled: menu.stepAvailable(0)
        },
        NavigationMenuItem { kind: NavigationMenuItem.Separator },
        NavigationMenuItem {
            kind: NavigationMenuItem.Title
            text: menu.caseName
        },
        NavigationMenuItem {
            step: 1
            text: qsTr("Patient Information") + ApplicationController.emptyString
            enabled: menu.stepAvailable(1)
        },
        NavigationMenuItem {
            step: 2
            text: qsTr("Face Setup") + ApplicationController.emptyString
            enabled: menu.stepAvailable(2)
        },
        NavigationMenuItem {
            step: 3
            text: qsTr("Retracted Matching") + ApplicationController.emptyString
            enabled: menu.stepAvailable(3)
        },
        NavigationMenuItem {
            step: 4
            text: qsTr("Design Editor") + ApplicationController.emptyString
            enabled: menu.stepAvailable(4)
        },
        NavigationMenuItem {
            step: 5
            text: qsTr("Export") + ApplicationController.emptyString
            enabled: menu.stepAvailable(5)
        },
        NavigationMenuItem { kind: NavigationMenuItem.Separator },
        NavigationMenuItem {
            step: 6
            text: qsTr("Settings") + ApplicationController.emptyString
            enabled: menu.stepAvailable(6)
        },
        NavigationMenuItem {
            step: 7
            text: qsTr("Tutorial Video") + ApplicationController.emptyString
            enabled: menu.stepAvailable(7)
            external: true
        }
    ]

    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        clip: true

        Column {
            id: column
            width: parent.width
            topPadding: 16

            Label {
                objectName: "userNameLabel"
                x: 16
                width: menu.width - 32
                text: menu.userName
                color: Qt.rgba(0.5, 0.5, 0.5, 1)
                font.pixelSize: 18
                elide: Text.ElideRight
            }

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 144
                height: 144
                source: "qrc:/GMRLogo.png"
                fillMode: Image.PreserveAspectFit
            }

            Repeater {
                model: menu.entries

                NavigationMenuDelegate {
                    required property QtObject modelData
                    objectName: "navEntry" + (modelData.kind === NavigationMenuItem.Step ? modelData.step : "")
                    anchors.horizontalCenter: parent.horizontalCenter
                    entry: modelData
                    active: modelData.kind === NavigationMenuItem.Step && modelData.step === menu.currentIndex
                    itemWidth: menu.itemWidth
                    textPixelSize: menu.itemTextPixelSize
                    onClicked: step => menu.stepClicked(step)
                }
            }
        }
    }
}
