import QtQuick

// Stands in for the gallery page controller: what it was given and the life-cycle calls it got.
QtObject {
    property var appController
    property var documentController
    property var calls: []
    readonly property bool canZoom: false
    readonly property bool canUndo: false
    readonly property bool canRedo: false

    signal metadataImportStarted(int numCases)
    signal metadataImportProgress(int casesRemaining)
    signal metadataImportFinished

    // Also for a test that outlives the page and this controller with it.
    signal called(string call)

    function record(call) {
        calls = calls.concat([call]);
        called(call);
    }

    function viewWillAppear() {
        record("viewWillAppear");
    }

    function viewDidAppear() {
        record("viewDidAppear");
    }

    function viewWillDisappear() {
        record("viewWillDisappear");
    }

    function viewDidDisappear() {
        record("viewDidDisappear");
    }
}
