import QtQuick

// Stands in for the document controller: the open case's photos as a test sets them, a gallery
// that is ready or not, the case signals a test emits, and the requests the window makes.
QtObject {
    id: document

    property bool hasActiveCase: false
    property bool activeCaseHasMainPhoto: false
    property bool activeCaseHasRetractedPhoto: false
    property var activeCase: hasActiveCase ? ({ fname: "Ada", lname: "Lovelace" }) : null
    property var newerCases: ({})
    property var calls: []

    property QtObject galleryModel: QtObject {
        property bool isReady: true
        property int cloudCount: 0

        function lastSavedVersion(caseId) {
            return document.newerCases[caseId] || "";
        }
    }

    signal activeCaseClosed
    signal caseOpenedSuccessfully(bool hasDesigns)
    signal caseLoadingStarted
    signal caseLoadingFinished
    signal caseLoadingFailed(string errorMessage)
    signal sceneDeserializeFailed(string errorMessage)
    signal activeCaseDeletedElsewhere
    signal caseSaveFailed(string message)

    function reset() {
        hasActiveCase = false;
        activeCaseHasMainPhoto = false;
        activeCaseHasRetractedPhoto = false;
        newerCases = {};
        galleryModel.isReady = true;
        calls = [];
    }

    function record(call) {
        calls = calls.concat([call]);
    }

    function isCaseNewerThanApp(caseId) {
        return newerCases[caseId] !== undefined;
    }

    function openCase(caseId) {
        record("openCase " + caseId);
    }

    function newCase() {
        record("newCase");
    }

    function closeActiveCase() {
        record("closeActiveCase");
        if (hasActiveCase) {
            hasActiveCase = false;
            activeCaseClosed();
        }
    }

    // The gallery page's start-up check; not a request the window makes.
    function dropCache() {
    }

    function syncGalleryMetadata() {
        record("syncGalleryMetadata");
    }
}
