import QtQuick
import QtQuick.Controls
import QtTest
import GlimoraTest
import "qrc:/qml/GlimoraDesktop"

// What the page host does on the case, session, download and update events: where it goes,
// which dialogs it shows with which texts, and what the user's answers call.
TestCase {
    id: testCase
    name: "Events"
    when: windowShown
    visible: true
    width: 1280
    height: 900

    StubPages {
        id: pages
    }

    Component {
        id: sessionComponent
        StubSessionController {}
    }

    Component {
        id: extensionsComponent
        StubExtensionManager {}
    }

    Component {
        id: hostComponent
        MainWindow {
            anchors.fill: parent
        }
    }

    property var session
    property var host

    function createHost(signedIn) {
        session = createTemporaryObject(sessionComponent, testCase, { loggedIn: signedIn });
        ApplicationController.sessionController = session;
        host = createTemporaryObject(hostComponent, testCase, { stepPages: pages.table });
        tryCompare(host.pageStack, "busy", false);
        return host;
    }

    function settle() {
        tryCompare(host.pageStack, "busy", false);
        return host.currentPage ? host.currentPage.step : undefined;
    }

    function openCase(mainPhoto, retractedPhoto) {
        DocumentController.hasActiveCase = true;
        DocumentController.activeCaseHasMainPhoto = mainPhoto;
        DocumentController.activeCaseHasRetractedPhoto = retractedPhoto;
    }

    function expectError(title, text) {
        const dialog = findChild(host, "errorDialog");
        verify(dialog, "an error dialog is shown");
        tryCompare(dialog, "opened", true);
        compare(dialog.userTitle, title);
        compare(dialog.userText, text);
        return dialog;
    }

    function closeDialog(dialog) {
        dialog.close();
        tryVerify(() => !findChild(host, "errorDialog"));
    }

    function init() {
        ApplicationController.reset();
        DocumentController.reset();
    }

    function cleanup() {
        ApplicationController.sessionController = null;
        ApplicationController.extensionsManager = null;
    }

    function test_caseOpenedGoesToItsStep_data() {
        return [
            { tag: "with designs", hasDesigns: true, step: 4 },
            { tag: "without designs", hasDesigns: false, step: 1 }
        ];
    }

    function test_caseOpenedGoesToItsStep(data) {
        createHost(true);
        openCase(true, false);
        DocumentController.caseOpenedSuccessfully(data.hasDesigns);
        compare(host.currentNavStep, data.step);
        compare(settle(), data.step);
    }

    function test_caseFailuresReturnToTheGallery_data() {
        return [
            {
                tag: "scene failed to deserialize",
                emit: () => DocumentController.sceneDeserializeFailed("Bad scene"),
                title: "Scene failed to deserialize",
                text: "Case open aborted so the original scene is not overwritten.\n\nBad scene"
            },
            {
                tag: "deleted elsewhere",
                emit: () => DocumentController.activeCaseDeletedElsewhere(),
                title: "Case Deleted",
                text: "This case was deleted on another device."
            }
        ];
    }

    function test_caseFailuresReturnToTheGallery(data) {
        createHost(true);
        openCase(true, false);
        host.goToStep(4);
        compare(settle(), 4);
        data.emit();
        compare(host.currentNavStep, 0);
        compare(settle(), 0);
        closeDialog(expectError(data.title, data.text));
    }

    // A save the disk refused leaves the case open where the user works.
    function test_failedSaveIsShownOnThePage() {
        createHost(true);
        openCase(true, false);
        host.goToStep(4);
        compare(settle(), 4);
        DocumentController.caseSaveFailed("No space left");
        closeDialog(expectError("Case Not Saved", "No space left"));
        compare(host.currentNavStep, 4);
        compare(DocumentController.calls.indexOf("closeActiveCase"), -1);
    }

    function test_closedCaseReturnsToTheGallery() {
        createHost(true);
        openCase(true, false);
        host.goToStep(5);
        compare(settle(), 5);
        DocumentController.closeActiveCase();
        compare(host.currentNavStep, 0);
        compare(settle(), 0);
    }

    function test_caseFromANewerVersionIsNotOpened() {
        createHost(true);
        DocumentController.newerCases = { "case-9": "4.1.0" };
        host.openCase("case-9");
        verify(DocumentController.calls.indexOf("openCase case-9") < 0);
        closeDialog(expectError("Case Saved in Newer Version",
                                "This case was saved in a newer version of Glimora.  Please update to version 4.1.0 and try again."));
        host.openCase("case-2");
        verify(DocumentController.calls.indexOf("openCase case-2") >= 0);
        verify(!findChild(host, "errorDialog"));
    }

    function test_successDialogShowsItsTexts() {
        createHost(true);
        const dialog = host.showModalSuccess("Saved", "All done.");
        compare(dialog.objectName, "successDialog");
        tryCompare(dialog, "opened", true);
        compare(dialog.userTitle, "Saved");
        compare(dialog.userText, "All done.");
        compare(dialog.parent, host);
        dialog.close();
    }

    function test_signOutClosesTheCaseAndShowsTheLoginPage() {
        createHost(true);
        openCase(true, false);
        host.goToStep(4);
        compare(settle(), 4);
        host.navigationMenu.open();
        tryCompare(host.navigationMenu, "opened", true);
        session.sessionAboutToBeDestroyed();
        verify(DocumentController.calls.indexOf("closeActiveCase") >= 0);
        compare(DocumentController.hasActiveCase, false);
        session.loggedIn = false;
        compare(host.currentNavStep, -1);
        compare(settle(), -1);
        tryCompare(host.navigationMenu, "visible", false);
    }

    function test_signInKeepsAnOpenCase() {
        createHost(false);
        openCase(true, false);
        host.goToStep(4);
        compare(settle(), 4);
        const page = host.currentPage;
        session.loggedIn = true;
        session.sessionCreated();
        compare(host.currentNavStep, 4);
        compare(host.currentPage, page);
        compare(ApplicationController.initRequiredExtensionsCalls, 0);
    }

    function test_signInShowsTheGalleryAndAsksForTheRequiredFiles() {
        createHost(false);
        compare(settle(), -1);
        session.loggedIn = true;
        session.sessionCreated();
        compare(host.currentNavStep, 0);
        compare(settle(), 0);
        compare(ApplicationController.initRequiredExtensionsCalls, 1);
    }

    function test_unsupportedVersionStartsAnUpdateCheckWhenClosed() {
        createHost(true);
        session.applicationVersionUnsupported("3.9.0", "3.5.0");
        const dialog = expectError("Update Required",
                                   "Glimora 3.5.0 is no longer supported. Please update to version 3.9.0 or later, then log in again.");
        compare(host.updatesController.calls, []);
        closeDialog(dialog);
        compare(host.updatesController.calls, ["checkForUpdates"]);
    }

    function test_caseLoadingShowsABusyModal_data() {
        return [
            { tag: "finished", end: () => DocumentController.caseLoadingFinished() },
            { tag: "failed", end: () => DocumentController.caseLoadingFailed("no network") }
        ];
    }

    function test_caseLoadingShowsABusyModal(data) {
        createHost(true);
        const modal = findChild(host, "caseLoadingModal");
        DocumentController.caseLoadingStarted();
        tryCompare(modal, "opened", true);
        compare(modal.text, "Synchronizing Case...");
        compare(modal.closePolicy, Popup.NoAutoClose);
        keyClick(Qt.Key_Escape);
        verify(modal.visible);
        data.end();
        tryCompare(modal, "visible", false);
    }

    function test_initializingModalWaitsForTheGallery_data() {
        return [
            { tag: "signed in, gallery loading", signedIn: true, ready: false, shown: true },
            { tag: "signed in, gallery ready", signedIn: true, ready: true, shown: false },
            { tag: "signed out, gallery loading", signedIn: false, ready: false, shown: false }
        ];
    }

    function test_initializingModalWaitsForTheGallery(data) {
        DocumentController.galleryModel.isReady = data.ready;
        createHost(data.signedIn);
        const modal = findChild(host, "initializingModal");
        tryCompare(modal, "visible", data.shown);
        compare(modal.text, "Initializing...");
        DocumentController.galleryModel.isReady = true;
        tryCompare(modal, "visible", false);
    }

    function test_requiredFilesIndicatorCountsAndRetries() {
        const manager = createTemporaryObject(extensionsComponent, testCase);
        ApplicationController.extensionsManager = manager;
        createHost(true);
        const indicator = findChild(host, "requiredFilesDialog");
        verify(!indicator.visible);

        manager.queuedTotalCount = 3;
        manager.downloadedCount = 1;
        manager.isDownloadingRequirements = true;
        tryCompare(indicator, "opened", true);
        const text = findChild(indicator, "progressText");
        const bar = findChild(indicator, "progressBar");
        compare(text.text, "Downloading required files...\nFile 1 / 3");
        verify(bar.indeterminate);

        manager.progress(250, 1000);
        compare(text.text, "Downloading required files...\nFile 2 / 3");
        verify(!bar.indeterminate);
        compare(bar.value, 0.25);

        manager.hasPendingDownloads = true;
        manager.isDownloadingRequirements = false;
        const error = findChild(indicator, "networkError");
        tryCompare(error, "visible", true);
        mouseClick(findChild(indicator, "retryButton"));
        compare(manager.retries, 1);

        manager.hasPendingDownloads = false;
        tryCompare(indicator, "visible", false);
    }

    function test_updateDialogAndBanner() {
        createHost(true);
        const updates = host.updatesController;
        const banner = findChild(host, "updateBanner");
        const dialog = findChild(host, "updateDialog");

        updates.updateReadyInBackground("3.6.0");
        verify(banner.visible);
        updates.showUpdateDialog();
        tryCompare(dialog, "opened", true);
        verify(!banner.visible);
        // A background update arriving while the dialog is open leaves the banner hidden.
        updates.updateReadyInBackground("3.6.0");
        verify(!banner.visible);
        dialog.close();
        tryCompare(dialog, "visible", false);

        updates.updateReadyInBackground("3.6.0");
        verify(banner.visible);
        mouseClick(findChild(banner, "restartButton"));
        mouseClick(findChild(banner, "laterButton"));
        verify(updates.calls.indexOf("installAndRestart") >= 0);
        verify(updates.calls.indexOf("dismiss") >= 0);
    }

    function test_nativeUpdaterKeepsTheDialogClosed() {
        createHost(true);
        const updates = host.updatesController;
        updates.hasNativeUi = true;
        updates.showUpdateDialog();
        updates.updateReadyInBackground("3.6.0");
        wait(0);
        verify(!findChild(host, "updateDialog").visible);
        verify(!findChild(host, "updateBanner").visible);
    }

    function test_legacyCleanupRequestOpensItsDialog() {
        createHost(true);
        host.updatesController.showLegacyCleanupDialog();
        const dialog = findChild(host, "legacyCleanupDialog");
        tryCompare(dialog, "opened", true);
        dialog.close();
    }

    function test_presenterModeShowsTheTouchVisualiser() {
        createHost(true);
        const visualiser = findChild(host, "touchVisualizer");
        host.shellSettings.presenterModeEnabled = false;
        verify(!visualiser.visible);
        host.shellSettings.presenterModeEnabled = true;
        verify(visualiser.visible);
        mousePress(host, 300, 200);
        const circles = () => Array.from(visualiser.children).filter(child => child.radius === 24);
        tryVerify(() => circles().length === 1, 2000, "a circle under the pressed mouse");
        const circle = circles()[0];
        fuzzyCompare(circle.x + circle.width / 2, 300, 1);
        fuzzyCompare(circle.y + circle.height / 2, 200, 1);
        mouseRelease(host, 300, 200);
        host.shellSettings.presenterModeEnabled = false;
    }
}
