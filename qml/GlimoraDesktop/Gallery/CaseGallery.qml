import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Qt.labs.settings
import com.quorvane.models 1.0
import com.quorvane.viewcontrollers 1.0
import "../Dialogs"
import "../UIControls"
import "../js/versionComparison.js" as Versions

// The case gallery: the user's cases as cards with a name search and sorting, a welcome view
// while there are none, the sample cases to download, and the dialogs of downloads, deletions
// and failed loads. Opening and creating cases is the main window's work.
Page {
    id: page

    property var sessionController
    // The shell's objects; absent where the page runs on its own.
    property var documentController: typeof DocumentController !== "undefined" ? DocumentController : null
    property var applicationController: typeof ApplicationController !== "undefined" ? ApplicationController : null
    property QtObject controller: GMGalleryController {
        appController: page.applicationController
        documentController: page.documentController
    }

    readonly property var galleryModel: documentController ? documentController.galleryModel : null
    readonly property var galleryProxy: documentController ? documentController.galleryProxy : null
    readonly property bool galleryEmpty: !galleryModel || galleryModel.count === 0
    readonly property int searchDelay: 500
    readonly property int downloadDialogDelay: 500

    property var downloadDialog: null
    // True while the download dialog counts the files of a cloud case; a sample counts bytes.
    property bool cloudDownload: false
    property var samplePopover: null

    readonly property alias grid: grid
    readonly property alias gallerySettings: settings

    signal requestOpenCase(var caseId)
    signal requestNewCase

    function openSamplePopover() {
        if (samplePopover)
            return samplePopover;
        const window = page.Window.window;
        samplePopover = samplePopoverComponent.createObject(page, { transientParent: window, parentWindow: window });
        if (window) {
            samplePopover.x = window.x + (window.width - samplePopover.width) / 2;
            samplePopover.y = window.y + (window.height - samplePopover.height) / 2;
        }
        samplePopover.show();
        samplePopover.raise();
        samplePopover.requestActivate();
        return samplePopover;
    }

    function closeSamplePopover() {
        if (samplePopover)
            samplePopover.dismiss();
    }

    function createDownloadDialog(text) {
        const dialog = downloadDialogComponent.createObject(page);
        dialog.setNormalText(text);
        dialog.closed.connect(() => {
            if (page)
                page.downloadDialogClosed(dialog);
        });
        downloadDialog = dialog;
        return dialog;
    }

    // Closing the dialog gives up the download it shows. A dialog already replaced has nothing
    // left to give up.
    function downloadDialogClosed(dialog) {
        if (dialog !== downloadDialog)
            return;
        delayedDialogOpen.stop();
        documentController.cancelDownload();
        downloadDialog = null;
    }

    function sampleChosen(downloadURL, sampleId) {
        if (downloadDialog) {
            // The earlier download is given up before the new one starts, not after it.
            const earlier = downloadDialog;
            downloadDialog = null;
            delayedDialogOpen.stop();
            documentController.cancelDownload();
            earlier.close();
        }
        cloudDownload = false;
        const dialog = createDownloadDialog(qsTr("Downloading sample case and adding it to the gallery...")
                                            + ApplicationController.emptyString);
        dialog.progressRing.progress = 0;
        dialog.progressRing.totalBytes = 0;
        documentController.importSampleCase(downloadURL, sampleId ? sampleId : "");
        // Shown a moment later, once the popover has gone.
        delayedDialogOpen.restart();
        closeSamplePopover();
    }

    function showError(title, message) {
        const dialog = errorDialogComponent.createObject(page, { userTitle: title, userText: message });
        dialog.openCentered();
        return dialog;
    }

    function confirmDeletion(caseId, storageType, isAvailableLocally, previewSource) {
        const dialog = deleteDialogComponent.createObject(page, {
            caseId: caseId,
            storageType: storageType,
            isAvailableLocally: isAvailableLocally,
            previewSource: previewSource
        });
        dialog.openCentered();
        return dialog;
    }

    // The filter may rebuild the grid, which would take the focus from the field; a field that
    // gave the focus away before the delay ended does not take it back.
    function applySearch() {
        const keepFocus = grid.searchHasFocus;
        if (galleryProxy)
            galleryProxy.nameFilter = grid.searchText;
        if (keepFocus)
            grid.focusSearch();
    }

    function applyStoredSorting() {
        if (galleryProxy)
            galleryProxy.setSorting(settings.lastSorting === GallerySorting.GallerySortingLastOpened
                                    ? GallerySorting.GallerySortingLastOpened : GallerySorting.GallerySortingName);
    }

    // A program newer than the one that ran last drops the tile cache once. A version that
    // does not compare skips the check.
    function checkRunVersion() {
        const version = Qt.application.version;
        if (Versions.compareVersionNumbers(settings.lastRunVersion, version) < 0) {
            documentController.dropCache();
            settings.lastRunVersion = version;
        }
        settings.isFirsRun = false;
    }

    objectName: "Gallery Page"
    background: Rectangle {
        color: "#FCFCFC"
    }

    header: GalleryToolbar {
        objectName: "headerBar"
        onNewCaseClicked: page.requestNewCase()
        onDownloadSampleClicked: page.openSamplePopover()
    }

    StackView.onStatusChanged: {
        switch (StackView.status) {
        case StackView.Activating:
            controller.viewWillAppear();
            break;
        case StackView.Active:
            controller.viewDidAppear();
            break;
        case StackView.Deactivating:
            controller.viewWillDisappear();
            break;
        case StackView.Inactive:
            controller.viewDidDisappear();
            break;
        }
    }

    Component.onCompleted: {
        checkRunVersion();
        // A proxy made before the page (a session still signed in from the last run) is sorted
        // by nobody else: the grid applies the stored choice only when it differs from its own.
        applyStoredSorting();
        grid.forceActiveFocus();
    }

    Component.onDestruction: {
        if (galleryProxy)
            galleryProxy.nameFilter = "";
        // The dialog goes with the page and would not report its closing.
        const dialog = downloadDialog;
        if (dialog) {
            downloadDialogClosed(dialog);
            dialog.close();
        }
        closeSamplePopover();
    }

    Settings {
        id: settings
        property bool isFirsRun: true
        property string lastRunVersion: "0.0"
        property int lastSorting: GallerySorting.GallerySortingLastOpened
    }

    Timer {
        id: searchTimer
        objectName: "searchTimer"
        interval: page.searchDelay
        onTriggered: page.applySearch()
    }

    Timer {
        id: delayedDialogOpen
        objectName: "delayedDialogOpen"
        interval: page.downloadDialogDelay
        onTriggered: {
            if (page.downloadDialog)
                page.downloadDialog.openCentered();
        }
    }

    GalleryGridView {
        id: grid
        objectName: "galleryGrid"
        anchors.fill: parent
        model: page.galleryProxy
        sortType: settings.lastSorting
        focus: true
        onSortTypeChanged: {
            if (page.galleryProxy)
                page.galleryProxy.setSorting(sortType);
            settings.lastSorting = sortType;
        }
        onSearchEdited: searchTimer.restart()
        onSearchCleared: {
            searchTimer.stop();
            if (page.galleryProxy)
                page.galleryProxy.nameFilter = "";
        }
        onOpenRequested: caseId => page.requestOpenCase(caseId)
        // The open brings a case that is not on this computer down first.
        onDownloadRequested: caseId => page.requestOpenCase(caseId)
        onSyncRequested: caseId => {
            if (page.galleryModel)
                page.galleryModel.syncCaseManually(String(caseId));
        }
        onDeleteRequested: (caseId, storageType, isAvailableLocally, previewSource) => page.confirmDeletion(
                               caseId, storageType, isAvailableLocally, previewSource)
    }

    // The import of case metadata, counted down by the controller.
    GMProgressBar {
        id: metadataImport
        objectName: "metadataImportProgress"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        implicitHeight: 6
        from: 0
        to: 1
        value: 0
        opacity: 0
        visible: opacity > 0

        NumberAnimation on opacity {
            id: metadataImportFade
            running: false
            to: 0
            duration: 600
        }
    }

    Connections {
        target: page.controller
        ignoreUnknownSignals: true

        function onMetadataImportStarted(numCases) {
            metadataImportFade.stop();
            metadataImport.to = Math.max(numCases, 1);
            metadataImport.value = 0;
            metadataImport.opacity = 1;
        }

        function onMetadataImportProgress(casesRemaining) {
            metadataImport.value = metadataImport.to - casesRemaining;
        }

        function onMetadataImportFinished() {
            metadataImportFade.start();
        }
    }

    Label {
        objectName: "noResults"
        anchors.centerIn: parent
        visible: grid.count === 0 && grid.searchText.length > 0 && !welcome.visible
        text: qsTr("No Results Found") + ApplicationController.emptyString
        color: "#8a8a8a"
        font.family: "Helvetica Neue"
        font.pixelSize: 24
    }

    GalleryWelcome {
        id: welcome
        objectName: "welcomeView"
        anchors.centerIn: parent
        visible: page.galleryEmpty
        onSampleRequested: page.openSamplePopover()
    }

    Connections {
        target: page.documentController
        ignoreUnknownSignals: true

        function onGalleryProxyChanged() {
            page.applyStoredSorting();
        }

        function onCaseDownloadStarted() {
            if (page.downloadDialog)
                return;
            page.cloudDownload = true;
            const dialog = page.createDownloadDialog(qsTr("Downloading Cloud Case...") + ApplicationController.emptyString);
            dialog.progressRing.progTextInfoLabel.text = "";
            dialog.openCentered();
        }

        function onCaseDownloadProgress(progress, total) {
            const dialog = page.downloadDialog;
            if (!dialog || total <= 0)
                return;
            dialog.progressRing.progress = progress / total;
            if (page.cloudDownload)
                dialog.progressRing.progTextInfoLabel.text = qsTr("%1 of %2 files").arg(progress).arg(total)
                                                             + ApplicationController.emptyString;
            else
                dialog.progressRing.totalBytes = total;
        }

        function onCaseDownloadSucceeded() {
            delayedDialogOpen.stop();
            page.cloudDownload = false;
            if (page.downloadDialog)
                page.downloadDialog.close();
        }

        function onCaseDownloadError(errorMessage) {
            delayedDialogOpen.stop();
            page.cloudDownload = false;
            const dialog = page.downloadDialog;
            if (!dialog) {
                page.showError(qsTr("Case download error") + ApplicationController.emptyString, errorMessage);
                return;
            }
            dialog.setErrorText(errorMessage);
            if (!dialog.visible)
                dialog.openCentered();
        }

        function onCaseLoadingFailed(errorMessage) {
            page.showError(qsTr("Case loading error") + ApplicationController.emptyString,
                           errorMessage ? errorMessage
                                        : qsTr("Something went wrong during loading, case may be corrupted.")
                                          + ApplicationController.emptyString);
        }
    }

    Connections {
        target: page.galleryModel
        ignoreUnknownSignals: true

        function onCaseDeleteFailed(caseId, errorMessage) {
            page.showError(qsTr("Case deletion error") + ApplicationController.emptyString, errorMessage);
        }
    }

    Component {
        id: downloadDialogComponent
        DownloadDialog {
            objectName: "downloadDialog"
        }
    }

    Component {
        id: errorDialogComponent
        ErrorDialog {
            objectName: "errorDialog"
        }
    }

    Component {
        id: deleteDialogComponent
        DeleteCaseDialog {
            objectName: "deleteCaseDialog"
            onDeleteChosen: (caseId, removeFromCloud) => page.documentController.deleteCase(
                                                         String(caseId), removeFromCloud)
        }
    }

    Component {
        id: samplePopoverComponent
        SampleCasesPopover {
            id: popoverWindow
            objectName: "samplePopover"
            onSampleRequested: (downloadURL, sampleId) => page.sampleChosen(downloadURL, sampleId)
            onVisibleChanged: {
                if (visible)
                    return;
                if (page.samplePopover === popoverWindow)
                    page.samplePopover = null;
                destroy();
            }
        }
    }
}
