import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../Cloud"
import "../FontAwesome"

// The bar above every workflow page: the drawer's button, the step's caption with the online
// indicator under it, the page's own controls, and the button that moves on.
ToolBar {
    id: bar

    property string caption
    // The page's own controls, placed between the caption and the next button.
    property alias extraContent: extraArea.data
    property bool centerExtraContent: false
    property int nextButtonWidth: 160
    property bool nextButtonAsIcon: false
    // Pages that end no workflow step show no next button at all.
    property bool nextButtonVisible: true
    property alias nextButtonEnabled: nextButton.enabled
    property string nextButtonText: qsTr("Next") + ApplicationController.emptyString

    signal nextClicked

    // The drawer belongs to the main window; the bar reaches it through the window it is shown in.
    function openNavigationMenu() {
        const window = ApplicationWindow.window;
        if (window && typeof window.openNavigationMenu === "function")
            window.openNavigationMenu();
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ToolButton {
            objectName: "menuButton"
            focusPolicy: Qt.NoFocus
            icon.source: "qrc:/NavMenu/menu.png"
            icon.color: "white"
            onClicked: bar.openNavigationMenu()
        }

        Column {
            Layout.preferredWidth: bar.width > 1000 ? 240 : 160
            Layout.maximumWidth: bar.width > 1000 ? 240 : 160

            Label {
                id: captionLabel
                objectName: "captionLabel"

                // A caption too long for the column even at the smallest size takes a second
                // line at that size rather than losing its end.
                readonly property bool fitsOneLine: smallestCaption.advanceWidth <= width

                width: parent.width
                text: bar.caption
                font.pixelSize: fitsOneLine ? 20 : 14
                minimumPixelSize: 14
                fontSizeMode: fitsOneLine ? Text.HorizontalFit : Text.FixedSize
                wrapMode: fitsOneLine ? Text.NoWrap : Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight

                TextMetrics {
                    id: smallestCaption
                    font.family: captionLabel.font.family
                    font.pixelSize: 14
                    text: captionLabel.text
                }
            }

            SyncStatusIndicator {
                objectName: "syncStatus"
                visible: state !== ""
            }
        }

        Item {
            id: extraArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Left-aligned by default; centred on request.
            onChildrenChanged: bar.placeExtraContent()
            onWidthChanged: bar.placeExtraContent()
        }

        Button {
            id: nextButton
            objectName: "nextButton"
            visible: bar.nextButtonVisible && !bar.nextButtonAsIcon
            Layout.preferredWidth: bar.nextButtonWidth
            text: bar.nextButtonText
            font.bold: true
            Material.foreground: "white"
            background: Rectangle {
                radius: 4
                color: !nextButton.enabled ? "lightGray"
                       : nextButton.hovered ? Qt.lighter(bar.Material.accent, 1.1) : bar.Material.accent
            }
            onClicked: bar.nextClicked()
        }

        ToolButton {
            objectName: "shareButton"
            visible: bar.nextButtonVisible && bar.nextButtonAsIcon
            flat: true
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            enabled: nextButton.enabled
            text: FontAwesome.shareSquare
            font.family: FontAwesome.fontFamily
            font.pixelSize: 22
            Accessible.name: qsTr("Share") + ApplicationController.emptyString
            onClicked: bar.nextClicked()
        }
    }

    function placeExtraContent() {
        for (let i = 0; i < extraArea.children.length; ++i) {
            const child = extraArea.children[i];
            child.anchors.verticalCenter = extraArea.verticalCenter;
            if (bar.centerExtraContent)
                child.anchors.horizontalCenter = extraArea.horizontalCenter;
            else
                child.anchors.left = extraArea.left;
        }
    }

    implicitHeight: 60 + 2 * 8
}
