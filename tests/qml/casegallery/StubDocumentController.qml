import QtQuick

// Stands in for the document controller as the gallery page reaches it: the gallery and its
// proxy, the download and loading signals a test emits, and the calls the page makes in order.
// A sample import announces its download at once, as the controller does.
QtObject {
    id: document

    property var galleryModel: null
    property var galleryProxy: null
    property var calls: []

    signal caseDownloadStarted
    signal caseDownloadProgress(int current, int max)
    signal caseDownloadError(string errorMessage)
    signal caseDownloadSucceeded
    signal caseLoadingFailed(string errorMessage)

    function record(call) {
        calls = calls.concat([call]);
    }

    function dropCache() {
        record("dropCache");
    }

    function cancelDownload() {
        record("cancelDownload");
    }

    function importSampleCase(storageFilePath, sampleId) {
        record("importSampleCase " + storageFilePath + " " + JSON.stringify(sampleId));
        caseDownloadStarted();
    }

    function deleteCase(caseId, removeFromCloud) {
        record("deleteCase " + caseId + " " + removeFromCloud);
    }
}
