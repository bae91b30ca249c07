import QtQuick

// Stands in for the document controller as the settings page reads it: the gallery's count of
// cloud cases, or no gallery at all.
QtObject {
    property QtObject galleryModel: QtObject {
        property int cloudCount: 0
    }
}
