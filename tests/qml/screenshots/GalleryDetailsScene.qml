import QtQuick
import "qrc:/qml/GlimoraDesktop/Gallery"

// The case information page of a new case whose frontal and retracted photos are in place, on
// the main window's background. The case gets its photo model after the page exists, as a
// case that the document controller replaces does.
Rectangle {
    width: 1000
    height: 800
    color: "#3b3b3b"

    StubCase {
        id: shownCase
        fname: "Ann"
        lname: "Lee"
        concerns: "Chipped front tooth"
    }

    GalleryDetailsPage {
        objectName: "page"
        anchors.fill: parent
        theCase: shownCase
    }

    Component.onCompleted: {
        const photos = PhotoModels.newCaseModel(shownCase);
        PhotoModels.setPhotoSet(photos, 0, true);
        PhotoModels.setPhotoSet(photos, 1, true);
        shownCase.photosModel = photos;
    }
}
