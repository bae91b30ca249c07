import QtQuick
import QtQuick.Controls
import com.quorvane.models 1.0

// The smile templates: first the collections, then the templates of the chosen one; a chosen
// template goes to the design. The partner's collection also offers the partner's own pages.
Popup {
    id: browser

    property QtObject controller
    // The partner's pages shown with its collection; the only place these addresses live.
    readonly property var partnerPages: [
        { title: qsTr("Explore the collection"), url: "https://frenalto.example/collection" },
        { title: qsTr("Find a partner lab"), url: "https://frenalto.example/labs" }
    ]
    readonly property string collectionsManifest: "templateManifest.json"
    readonly property bool showingCollections: templateModel.rootPath === ":/VirizTemplates/" + collectionsManifest
    readonly property TemplateProviderModel templateModel: TemplateProviderModel {}

    function showCollections() {
        templateModel.rootPath = collectionsManifest;
    }

    function choose(type, path) {
        if (type === "group") {
            templateModel.rootPath = path;
            return;
        }
        controller.importTemplateToCurrentSceneRequested(path);
        close();
    }

    modal: true
    // The page's dialogs dim the window alike.
    Overlay.modal: Rectangle {
        color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
    }
    padding: 12
    width: 560
    height: 420
    onAboutToShow: showCollections()

    contentItem: Item {
        Row {
            id: header
            width: parent.width
            height: 40
            spacing: 8

            Button {
                objectName: "templateBackButton"
                flat: true
                visible: !browser.showingCollections
                text: qsTr("Collections")
                onClicked: browser.showCollections()
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Smile templates")
                font.pixelSize: 18
            }
        }

        GridView {
            id: grid
            anchors.top: header.bottom
            anchors.bottom: partners.top
            anchors.topMargin: 8
            width: parent.width
            clip: true
            cellWidth: 132
            cellHeight: 150
            model: browser.templateModel

            delegate: ItemDelegate {
                objectName: (model.type === "group" ? "templateCollection_" : "templateItem_") + model.name
                width: grid.cellWidth - 8
                height: grid.cellHeight - 8
                padding: 4
                onClicked: browser.choose(model.type, model.path)

                contentItem: Column {
                    spacing: 4

                    Image {
                        width: parent.width
                        height: parent.height - caption.height - 4
                        source: model.preview
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                    }

                    Label {
                        id: caption
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: model.name
                    }
                }
            }
        }

        Row {
            id: partners
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? implicitHeight : 0
            spacing: 12
            visible: browser.templateModel.isViewingFrenalto

            Repeater {
                model: browser.partnerPages

                Button {
                    objectName: "partnerButton_" + index
                    highlighted: true
                    text: modelData.title
                    onClicked: Qt.openUrlExternally(modelData.url)
                }
            }
        }
    }
}
