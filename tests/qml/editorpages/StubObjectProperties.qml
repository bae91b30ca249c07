import QtQuick

// Stands in for the object property controller: the sizes it reports, and a record of the sizes
// written to it, in order, as "name value".
QtObject {
    id: sizes

    property bool singleObjectSelected: false
    property real width: 0
    property real height: 0
    property real ratio: 0
    property var writes: []
    property bool reporting: false

    signal sizeChanged
    signal selectionChanged

    // The controller's own answer after a change of the selection or the scene.
    function report(shownWidth, shownHeight, shownRatio) {
        reporting = true;
        width = shownWidth;
        height = shownHeight;
        ratio = shownRatio;
        reporting = false;
        sizeChanged();
    }

    function written(name, value) {
        if (!reporting)
            writes = writes.concat([name + " " + value]);
    }

    onWidthChanged: written("width", width)
    onHeightChanged: written("height", height)
    onRatioChanged: written("ratio", ratio)
}
