import QtQuick

// Stands in for the updates controller: its state and details as the tests set them, and the
// calls the dialogs make, in order.
QtObject {
    property int state: 0
    readonly property string currentVersion: "3.5.0"
    property string availableVersion: ""
    property string releaseNotes: ""
    property string formattedSize: ""
    property int downloadProgress: 0
    property string errorString: ""
    property string legacyInstallDir: ""
    property var calls: []

    signal showUpdateDialog
    signal updateReadyInBackground(string version)
    signal showLegacyCleanupDialog

    function record(name) {
        calls = calls.concat([name]);
    }

    function checkForUpdates() {
        record("checkForUpdates");
    }

    function downloadUpdate() {
        record("downloadUpdate");
    }

    function installAndRestart() {
        record("installAndRestart");
    }

    function dismiss() {
        record("dismiss");
    }

    function removeLegacyInstall() {
        record("removeLegacyInstall");
    }

    function skipLegacyCleanup() {
        record("skipLegacyCleanup");
    }
}
