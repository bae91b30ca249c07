import QtQuick

// The gallery's cells reduced to their thumbnails: one row of four over the gallery proxy.
Rectangle {
    width: 400
    height: 100
    color: "white"

    GridView {
        anchors.fill: parent
        cellWidth: 100
        cellHeight: 100
        interactive: false
        model: galleryProxy
        delegate: Image {
            width: 100
            height: 100
            fillMode: Image.Stretch
            source: previewSource
        }
    }
}
