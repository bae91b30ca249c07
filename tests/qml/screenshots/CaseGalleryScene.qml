import QtQuick
import GlimoraTest 1.0
import "qrc:/qml/GlimoraDesktop/Gallery"

// The gallery page over the test's gallery, as the main window shows it; the test empties the
// gallery, opens the sample popover and starts downloads through the stand-in controller.
Rectangle {
    id: scene

    readonly property alias page: page
    readonly property alias documents: documents

    width: 1000
    height: 800
    color: "#3b3b3b"

    StubDocumentController {
        id: documents
        galleryModel: GalleryCases.model
        galleryProxy: GalleryCases.proxy
    }

    CaseGallery {
        id: page
        objectName: "galleryPage"
        anchors.fill: parent
        documentController: documents
    }
}
