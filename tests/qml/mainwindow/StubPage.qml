import QtQuick

// A workflow page as the host expects it: a view controller that can zoom, undo and save, a
// render item, the zoom functions and the accepted, rejected and backRequested signals. It records its step.
Item {
    id: page

    property int step: -2
    property var sessionController
    property var updatesController
    property var shellSettings
    property var theCase
    property var menuBar
    property var calls: []

    property QtObject controller: QtObject {
        property bool canZoom: true
        property bool canUndo: false
        property bool canRedo: false
        property int saves: 0

        function saveData() {
            saves++;
        }

        function undo() {
            page.record("undo");
        }

        function redo() {
            page.record("redo");
        }
    }

    property QtObject renderItem: QtObject {
        property bool renderingEnabled: true

        function setRenderingEnabled(enabled) {
            renderingEnabled = enabled;
        }
    }

    signal accepted
    signal rejected
    signal backRequested
    signal requestOpenCase(var caseId)
    signal requestNewCase

    function record(name) {
        calls = calls.concat([name]);
    }

    function zoomIn() {
        record("zoomIn");
    }

    function zoomOut() {
        record("zoomOut");
    }

    function zoomFitToView() {
        record("zoomFitToView");
    }
}
