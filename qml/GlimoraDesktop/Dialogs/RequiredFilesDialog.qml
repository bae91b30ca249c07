import QtQuick
import QtQuick.Controls
import "../UIControls"

// The modal indicator of the required files the extension manager fetches: how many are done,
// the progress of the one under way, and, when some failed, the network error with a retry.
// Only the program closes it; it is open while the manager works or has failed files.
GMModalDialog {
    id: dialog

    // The extension manager.
    property QtObject manager

    readonly property bool downloading: !!manager && manager.isDownloadingRequirements
    readonly property bool pending: !!manager && manager.hasPendingDownloads
    // The first number counts the file under way once its bytes arrive.
    property int shownCount: manager ? manager.downloadedCount : 0
    readonly property string progressText: qsTr("Downloading required files...") + "\n" + qsTr("File")
                                           + " %1 / %2".arg(shownCount).arg(manager ? manager.queuedTotalCount : 0)
                                           + ApplicationController.emptyString

    destroyOnClose: false
    closePolicy: Popup.NoAutoClose
    visible: downloading || pending
    width: 440
    height: 300

    onVisibleChanged: {
        if (visible) {
            bar.indeterminate = true;
            bar.value = 0;
        }
    }

    Connections {
        target: dialog.manager

        function onProgress(cur, total) {
            bar.indeterminate = false;
            bar.value = total > 0 ? cur / total : 0;
            dialog.shownCount = dialog.manager.downloadedCount + 1;
        }

        function onDownloadedCountChanged() {
            dialog.shownCount = dialog.manager.downloadedCount;
            bar.indeterminate = true;
        }
    }

    Column {
        anchors.fill: parent
        spacing: 24
        visible: !dialog.pending

        Label {
            objectName: "progressText"
            width: parent.width
            text: dialog.progressText
            color: "#2f2f2f"
            font.pixelSize: 18
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }

        GMProgressBar {
            id: bar
            objectName: "progressBar"
            width: parent.width
            indeterminate: true
            value: 0
        }
    }

    NetworkErrorMessage {
        objectName: "networkError"
        anchors.fill: parent
        visible: dialog.pending

        Button {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            text: qsTr("Retry") + ApplicationController.emptyString
            onClicked: dialog.manager.retryDownloads()
        }
    }
}
