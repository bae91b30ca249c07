import QtQuick

// Stands in for the extension manager: its download state as a test sets it, the progress a
// test reports, and the retries asked of it.
QtObject {
    property bool isDownloadingRequirements: false
    property bool hasPendingDownloads: false
    property int downloadedCount: 0
    property int queuedTotalCount: 0
    property int retries: 0

    signal progress(real cur, real total)

    function retryDownloads() {
        retries++;
    }
}
