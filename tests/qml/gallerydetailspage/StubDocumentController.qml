import QtQuick

// Stands in for the document controller: the active case a test sets, the signals a test
// emits, and the requests the page makes, in order.
QtObject {
    property var activeCase: null
    property bool isFeatureDetecting: false
    property var calls: []

    signal photoReadFailed(string message)
    signal photoImportFailed(string errMessage)
    signal photoImportStarted(url thumbURL)
    signal photoImportProgress(int step, int total)
    signal photoImportComplete

    function reset() {
        activeCase = null;
        isFeatureDetecting = false;
        calls = [];
    }

    function record(call) {
        calls = calls.concat([call]);
    }

    function importPhotoForActiveCase(tag, path) {
        record("importPhotoForActiveCase " + tag + " " + path);
    }

    function rotatePhotoForActiveCase(tag, direction) {
        record("rotatePhotoForActiveCase " + tag + " " + direction);
    }

    function deletePhotoForActiveCase(tag) {
        record("deletePhotoForActiveCase " + tag);
    }

    function syncGalleryMetadata() {
        record("syncGalleryMetadata");
    }

    function syncActiveCase() {
        record("syncActiveCase");
    }

    function exportActiveCaseFiles(destPath) {
        record("exportActiveCaseFiles " + destPath);
    }

    function cancelDownload() {
        record("cancelDownload");
    }
}
