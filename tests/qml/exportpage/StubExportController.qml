import QtQuick

// Stands in for the export controller: the state the page reads, and a record of what the page
// calls, in order, as "name" or "name argument…".
QtObject {
    id: stub

    property var calls: []
    property var renderItem: null
    property string format
    property size exportSize
    property string destPath
    // Every new design is named alike, as the program names them.
    property ListModel snapshotListModel: ListModel {
        property int length: count
        ListElement { name: "unnamed design" }
    }
    property var panelVariations: [0, 0]

    signal layoutChanged
    signal exportErrorLessThan50MBAvailable
    signal exportErrorFileNotWritable

    function record(name, args) {
        calls = calls.concat([[name].concat(Array.from(args)).join(" ")]);
    }

    onRenderItemChanged: record("renderItem", [])

    function initSceneContent() { record("initSceneContent", arguments); }
    function viewDidAppear() { record("viewDidAppear", arguments); }
    function setLayoutSingle() { record("setLayoutSingle", arguments); }
    function setLayoutHSplit() { record("setLayoutHSplit", arguments); }
    function setLayoutVSplit() { record("setLayoutVSplit", arguments); }
    function updatePanelGeometry() { record("updatePanelGeometry", arguments); }
    function windowSizeUpdated(size) { record("windowSizeUpdated", arguments); }
    function zoomFitToView() { record("zoomFitToView", arguments); }
    function setCurrentVariation(panel, row) { record("setCurrentVariation", arguments); }
    function performExport(format, size, destPath, effects) {
        record("performExport", [format, size.width + "x" + size.height, destPath, JSON.stringify(effects)]);
    }
    function defaultFilename() { return "GMR - Ann "; }
    function getPreviewImageSize() { return Qt.size(320, 213); }
    function getSceneViewPos() { return Qt.point(0, 0); }
    function getSceneViewZoom() { return 1; }
    function getProjectionScale() { return 1; }
}
