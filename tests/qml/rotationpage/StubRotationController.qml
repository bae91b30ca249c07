import QtQuick

// Stands in for the face setup controller: the state the page reads, and a record of what the
// page calls, in order, as "name" or "name argument".
QtObject {
    property var calls: []
    property var renderItem: null
    property bool canZoom: true
    property bool canUndo: false
    property bool canRedo: false
    property real photoRotation: 0
    property real computedAngle: 0
    property bool hasStoredRotation: false
    property bool wizardActive: false
    property var currentWizardStep: ({})
    property real featureStrokesOpacity: 0

    function record(entry) {
        calls = calls.concat([entry]);
    }

    function initSceneContent() { record("initSceneContent"); }
    function viewDidAppear() { record("viewDidAppear"); }
    function viewWillDisappear() { record("viewWillDisappear"); }
    function windowSizeUpdated(size) { record("windowSizeUpdated"); }
    function zoomFitToView() { record("zoomFitToView"); }
    function setPhotoAngle(angle) {
        record("setPhotoAngle " + angle);
        photoRotation = angle;
    }
    function requestNextWizardStep() { record("requestNextWizardStep"); }
    function skipWizardStep() { record("skipWizardStep"); }
    function saveData() { record("saveData"); }
    function undo() {}
    function redo() {}
}
