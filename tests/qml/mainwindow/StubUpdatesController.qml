import QtQuick

// Stands in for the updates controller: its state as a test sets it, the signals a test emits,
// and the calls the window makes, in order.
QtObject {
    property int state: 0
    readonly property string currentVersion: "3.5.0"
    property string availableVersion: "3.6.0"
    property string releaseNotes: ""
    property string formattedSize: ""
    property int downloadProgress: 0
    property string errorString: ""
    property string legacyInstallDir: "C:/Old"
    property bool hasNativeUi: false
    property bool interactive: false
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
