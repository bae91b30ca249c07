import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../FontAwesome"

// The cases as a grid of cards, under a header with the name search, the sorting and the
// number of cases shown. The page owns the filter: the grid only reports what was typed.
GridView {
    id: grid

    // A value of GallerySorting.
    property int sortType: 0
    readonly property bool touchPlatform: Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property string language: (ApplicationController.emptyString,
                                        String(ApplicationController.currentLocale()).split("_")[0])
    readonly property string searchText: headerItem ? headerItem.searchText : ""
    readonly property bool searchHasFocus: headerItem ? headerItem.searchHasFocus : false

    signal searchEdited(string text)
    signal searchCleared
    signal openRequested(var caseId)
    signal deleteRequested(var caseId, int storageType, bool isAvailableLocally, url previewSource)
    signal downloadRequested(var caseId)
    signal syncRequested(var caseId)

    function focusSearch() {
        if (headerItem)
            headerItem.focusField();
    }

    function clearSearch() {
        if (headerItem)
            headerItem.clear();
    }

    cellWidth: (touchPlatform ? 365 : 380) + (language === "es" ? 30 : 0)
    cellHeight: 120
    leftMargin: 12
    rightMargin: 12
    topMargin: 4
    clip: true
    keyNavigationEnabled: true
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {}

    header: Item {
        id: bar

        readonly property alias searchText: field.text
        readonly property alias searchHasFocus: field.activeFocus

        function focusField() {
            field.forceActiveFocus();
        }

        // Empties the field without a delayed search, then hands the focus back to the grid.
        function clear() {
            field.text = "";
            grid.searchCleared();
            release();
        }

        // The grid is a focus scope: its own focus would stay with the field.
        function release() {
            field.focus = false;
            grid.forceActiveFocus();
        }

        width: grid.width - grid.leftMargin - grid.rightMargin
        height: 56

        TextField {
            id: field
            objectName: "searchField"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 180
            height: 40
            leftPadding: 30
            rightPadding: 28
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 14
            placeholderText: qsTr("search by name") + ApplicationController.emptyString
            placeholderTextColor: "#9a9a9a"
            color: "#2f2f2f"
            selectByMouse: true
            background: Rectangle {
                radius: 20
                color: "#efefef"
                border.color: field.activeFocus ? grid.Material.accent : "#dadada"
                border.width: 1
            }
            onTextEdited: grid.searchEdited(text)
            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_Escape:
                case Qt.Key_Tab:
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    bar.release();
                    event.accepted = true;
                    break;
                }
            }

            Label {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: FontAwesome.search
                font.family: FontAwesome.fontFamily
                font.pixelSize: 14
                color: "#9a9a9a"
            }

            ToolButton {
                objectName: "clearSearchButton"
                visible: field.text.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                padding: 0
                focusPolicy: Qt.NoFocus
                text: FontAwesome.timesCircle
                font.family: FontAwesome.fontFamily
                font.pixelSize: 16
                Material.foreground: "#9a9a9a"
                onClicked: bar.clear()
            }
        }

        ComboBox {
            objectName: "sortChooser"
            anchors.left: field.right
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 170
            focusPolicy: Qt.NoFocus
            model: [qsTr("Last Opened") + ApplicationController.emptyString, qsTr("Name") + ApplicationController.emptyString]
            currentIndex: grid.sortType
            Material.background: "#efefef"
            Material.foreground: "#2f2f2f"
            onActivated: index => grid.sortType = index
        }

        Label {
            objectName: "caseCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Showing %n Cases", "", grid.count) + ApplicationController.emptyString
            color: "#6f6f6f"
            font.family: "Helvetica Neue"
            font.pixelSize: 14
        }
    }

    delegate: Item {
        id: cell

        required property int index
        required property var model

        width: grid.cellWidth
        height: grid.cellHeight

        GalleryItem {
            objectName: "galleryItem" + cell.index
            anchors.fill: parent
            anchors.margins: 6
            caseId: cell.model.id
            firstName: cell.model.firstName || ""
            lastName: cell.model.lastName || ""
            lastOpened: cell.model.lastOpened
            previewSource: cell.model.previewSource || ""
            storageType: cell.model.storageType || 0
            isAvailableLocally: !!cell.model.isAvailableLocally
            isSampleCase: !!cell.model.isSampleCase
            onOpenRequested: caseId => grid.openRequested(caseId)
            onDownloadRequested: caseId => grid.downloadRequested(caseId)
            onSyncRequested: caseId => grid.syncRequested(caseId)
            onDeleteRequested: caseId => grid.deleteRequested(caseId, storageType, isAvailableLocally, previewSource)
        }
    }

    add: Transition {
        NumberAnimation {
            property: "scale"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    remove: Transition {
        NumberAnimation {
            property: "scale"
            from: 1
            to: 0
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    // Displaced cards follow one another: each waits 40 ms per place after the first change.
    displaced: Transition {
        id: displacedTransition

        SequentialAnimation {
            PauseAnimation {
                duration: displacedTransition.ViewTransition.targetIndexes.length > 0
                          ? Math.max(0, displacedTransition.ViewTransition.index
                                        - displacedTransition.ViewTransition.targetIndexes[0]) * 40
                          : 60
            }
            NumberAnimation {
                properties: "x,y"
                duration: 140
            }
        }
    }
}
