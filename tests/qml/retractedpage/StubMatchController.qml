import QtQuick

// Stands in for the match controller and the document controller at once: the state the page
// reads, and one record of what the page calls on either, in order, as "name" or
// "name argument…".
QtObject {
    id: stub

    property var calls: []
    property var renderItem: null
    property int step: 0
    property bool retractedPhotoSet: true
    property bool canZoom: true
    property bool canUndo: false
    property bool canRedo: false

    function record(name, args) {
        calls = calls.concat([[name].concat(Array.from(args)).join(" ")]);
    }

    onRenderItemChanged: record("renderItem", [])
    onStepChanged: record("step=" + step, [])

    function viewWillAppear() { record("viewWillAppear", arguments); }
    function viewDidAppear() { record("viewDidAppear", arguments); }
    function viewWillDisappear() { record("viewWillDisappear", arguments); }
    function viewDidDisappear() { record("viewDidDisappear", arguments); }
    function initSceneContent() { record("initSceneContent", arguments); }
    function saveData() { record("saveData", arguments); }
    function zoomFitToView() { record("zoomFitToView", arguments); }
    function windowSizeUpdated(size) { record("windowSizeUpdated", [size.width, size.height]); }
    function setSecondaryPhotoAlpha(alpha) { record("setSecondaryPhotoAlpha", [alpha.toFixed(2)]); }
    function isPhotoSet(tag) { return tag === 1 && retractedPhotoSet; }
    function syncActiveCase() { record("syncActiveCase", arguments); }
}
