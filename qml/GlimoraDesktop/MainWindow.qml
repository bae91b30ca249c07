import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt.labs.settings
import com.quorvane.controllers 1.0
import com.quorvane.util 1.0
import "Dialogs"
import "UIControls"

// The main page host: one page of the workflow at a time on the stack, the drawer that chooses
// the step, the dialogs of the case, the session and the updates, the required-files indicator
// and presenter mode's touch visualiser.
Item {
    id: host

    property var docController: DocumentController
    readonly property var sessionController: ApplicationController.sessionController
    // The root window's menu bar; the design and export pages get it.
    property var appMenus
    readonly property var currentPage: stack.currentItem
    readonly property var currentVC: currentPage && currentPage.controller !== undefined ? currentPage.controller : null
    readonly property real contentOffsetX: navigationMenu.position * navigationMenu.width
    readonly property int currentNavStep: navigationMenu.currentIndex
    readonly property bool drawerVisible: navigationMenu.visible
    readonly property alias navigationMenu: navigationMenu
    readonly property alias updatesController: updates
    readonly property alias shellSettings: shellSettings
    readonly property alias pageStack: stack

    readonly property bool signedIn: !!sessionController && sessionController.loggedIn
    readonly property bool caseOpen: !!docController && docController.hasActiveCase
    readonly property bool casePhotoReady: caseOpen && docController.activeCaseHasMainPhoto

    // The page of each step: a document relative to this one, or a component.
    property var stepPages: ({
        "-1": Qt.resolvedUrl("LoginScreen/LoginScreen.qml"),
        "0": Qt.resolvedUrl("Gallery/CaseGallery.qml"),
        "1": Qt.resolvedUrl("Gallery/GalleryDetailsPage.qml"),
        "2": Qt.resolvedUrl("EditorPages/RotationCalibrationPage.qml"),
        "3": Qt.resolvedUrl("EditorPages/RetractedPhotoCalibration.qml"),
        "4": Qt.resolvedUrl("EditorPages/MainEditorPage.qml"),
        "5": Qt.resolvedUrl("EditorPages/ExportPage.qml"),
        "6": Qt.resolvedUrl("SettingsPage.qml")
    })

    function stepAvailable(step) {
        switch (step) {
        case 1:
            return caseOpen;
        case 2:
        case 4:
        case 5:
            return casePhotoReady;
        case 3:
            return casePhotoReady && docController.activeCaseHasRetractedPhoto;
        default:
            return step >= -1 && step <= 7;
        }
    }

    function pageProperties(step) {
        switch (step) {
        case -1:
            return { sessionController: sessionController, updatesController: updates };
        case 0:
            return { sessionController: sessionController };
        case 1:
            return { sessionController: sessionController, theCase: docController.activeCase };
        case 4:
        case 5:
            return { menuBar: appMenus };
        case 6:
            return { sessionController: sessionController, shellSettings: shellSettings };
        default:
            return {};
        }
    }

    function tutorialsUrl() {
        return ApplicationController.websiteBaseURL() + "/tutorials?utm_source=gmr" + Qt.platform.os
            + "&utm_campaign=nav_menu&utm_medium=GMR_Software";
    }

    function selectStep(index) {
        navigationMenu.currentIndex = index;
    }

    function navMenuClicked(index) {
        console.log("Menu item selected " + index + " prev index: " + currentNavStep);
        if (index === 7) {
            Qt.openUrlExternally(tutorialsUrl());
            return;
        }
        const url = stepPages[String(index)];
        if (url === undefined)
            return;
        const operation = index === -1 || index === 1 ? StackView.Immediate : StackView.ReplaceTransition;
        const page = stack.depth > 0 ? stack.replace(stack.currentItem, url, pageProperties(index), operation)
                                     : stack.push(url, pageProperties(index), StackView.Immediate);
        if (!page) {
            console.warn("Page of step " + index + " failed to load");
            return;
        }
        if (index === 0) {
            page.requestOpenCase.connect(openCase);
            page.requestNewCase.connect(newCase);
        }
        if (page.accepted !== undefined)
            page.accepted.connect(pageAccepted);
        if (page.rejected !== undefined)
            page.rejected.connect(pageRejected);
        if (page.backRequested !== undefined)
            page.backRequested.connect(pageBack);
        docController.syncGalleryMetadata();
    }

    function goToStep(index) {
        selectStep(index);
        navMenuClicked(index);
    }

    function initStack() {
        if (signedIn)
            goToStep(0);
        else
            goToStep(-1);
    }

    function pageAccepted() {
        if (currentVC && typeof currentVC.saveData === "function")
            currentVC.saveData();
        let next = currentNavStep + 1;
        if (currentNavStep === 2 && !docController.activeCaseHasRetractedPhoto)
            next = 4;
        goToStep(next);
    }

    function pageRejected() {
        goToStep(5);
    }

    // The way back mirrors the way on: the design page goes back past the retracted matching
    // when the case has no retracted photo. The page keeps what was done on it, as Next does.
    function pageBack() {
        if (currentVC && typeof currentVC.saveData === "function")
            currentVC.saveData();
        let previous = currentNavStep - 1;
        if (currentNavStep === 4 && !docController.activeCaseHasRetractedPhoto)
            previous = 2;
        goToStep(previous);
    }

    function openCase(identifier) {
        console.log("Open case " + identifier);
        if (docController.isCaseNewerThanApp(identifier)) {
            const version = docController.galleryModel ? docController.galleryModel.lastSavedVersion(identifier) : "";
            showModalError(qsTr("Case Saved in Newer Version") + ApplicationController.emptyString,
                           qsTr("This case was saved in a newer version of Glimora.  Please update to version %1 and try again.")
                           .arg(version) + ApplicationController.emptyString);
            return;
        }
        docController.openCase(identifier);
    }

    function newCase() {
        docController.newCase();
    }

    function showModalError(title, message) {
        return openMessageDialog(errorDialogComponent, title, message);
    }

    function showModalSuccess(title, message) {
        return openMessageDialog(successDialogComponent, title, message);
    }

    function openMessageDialog(component, title, message) {
        const dialog = component.createObject(host, { userTitle: title, userText: message });
        dialog.openCentered();
        return dialog;
    }

    function toggleNavigationMenu() {
        if (navigationMenu.visible)
            navigationMenu.close();
        else
            navigationMenu.open();
    }

    function shutDown() {
        const page = stack.currentItem;
        if (page && page.renderItem)
            page.renderItem.setRenderingEnabled(false);
        stack.clear(StackView.Immediate);
    }

    onWidthChanged: ApplicationController.notifyWindowSizeDidChange()
    onHeightChanged: ApplicationController.notifyWindowSizeDidChange()

    Component.onCompleted: {
        // The session often exists before this page host does.
        if (sessionController)
            initStack();
        if (appMenus)
            appMenus.toggleNavigationAction.text = Qt.binding(() => (navigationMenu.visible ? qsTr("Hide") : qsTr("Show"))
                                                              + qsTr(" Navigation Menu") + ApplicationController.emptyString);
    }

    Settings {
        id: shellSettings
        property bool presenterModeEnabled: false
    }

    GMUpdatesController {
        id: updates
    }

    Connections {
        target: ApplicationController

        function onSessionControllerChanged() {
            host.initStack();
        }

        function onApplicationShuttingDown() {
            host.shutDown();
        }
    }

    Connections {
        target: host.docController

        function onCaseOpenedSuccessfully(hasDesigns) {
            host.goToStep(hasDesigns ? 4 : 1);
        }

        function onSceneDeserializeFailed(errorMessage) {
            host.goToStep(0);
            host.showModalError(qsTr("Scene failed to deserialize") + ApplicationController.emptyString,
                                qsTr("Case open aborted so the original scene is not overwritten.") + "\n\n" + errorMessage);
        }

        function onCaseSaveFailed(message) {
            host.showModalError(qsTr("Case Not Saved") + ApplicationController.emptyString, message);
        }

        function onActiveCaseDeletedElsewhere() {
            host.goToStep(0);
            host.showModalError(qsTr("Case Deleted") + ApplicationController.emptyString,
                                qsTr("This case was deleted on another device.") + ApplicationController.emptyString);
        }

        // A case closed by signing out must not take the signed-out user to the gallery.
        function onActiveCaseClosed() {
            if (host.currentNavStep !== -1)
                host.goToStep(0);
        }

        function onCaseLoadingStarted() {
            caseLoadingModal.open();
        }

        function onCaseLoadingFinished() {
            caseLoadingModal.close();
        }

        function onCaseLoadingFailed() {
            caseLoadingModal.close();
        }
    }

    Connections {
        target: host.sessionController

        function onSessionCreated() {
            if (!host.caseOpen) {
                host.goToStep(0);
                console.log("Show Gallery Page");
            }
        }

        function onSessionAboutToBeDestroyed() {
            console.log("Navigate to login page from onSessionAboutToBeDestroyed");
            navigationMenu.close();
            host.goToStep(-1);
            host.docController.closeActiveCase();
        }

        function onApplicationVersionUnsupported(requiredVersion, currentVersion) {
            const dialog = host.showModalError(qsTr("Update Required") + ApplicationController.emptyString,
                                               qsTr("Glimora %1 is no longer supported. Please update to version %2 or later, then log in again.")
                                               .arg(currentVersion).arg(requiredVersion) + ApplicationController.emptyString);
            dialog.closed.connect(updates.checkForUpdates);
        }

        function onLoggedInChanged() {
            if (host.signedIn && host.caseOpen)
                return;
            host.initStack();
            if (host.signedIn)
                ApplicationController.initRequiredExtensions();
        }
    }

    Connections {
        target: updates

        function onShowUpdateDialog() {
            if (updates.hasNativeUi)
                return;
            updateBanner.visible = false;
            updateDialog.openCentered();
        }

        function onUpdateReadyInBackground(version) {
            if (!updates.hasNativeUi && !updateDialog.opened)
                updateBanner.visible = true;
        }

        function onShowLegacyCleanupDialog() {
            legacyCleanupDialog.openCentered();
        }
    }

    StackView {
        id: stack
        objectName: "pageStack"
        x: host.contentOffsetX
        width: parent.width
        height: parent.height
        focus: true
    }

    // The drawer's shadow, moved with the pages.
    Rectangle {
        x: host.contentOffsetX - width
        width: 8
        height: parent.height
        visible: navigationMenu.position > 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.4) }
        }
    }

    NavigationMenu {
        id: navigationMenu
        objectName: "navigationMenu"
        // The drawer lies on the window's overlay from its top edge, over the menu bar: it spans
        // the whole window, not only the pages below the menu bar.
        height: host.Window.height
        interactive: host.signedIn
        language: (ApplicationController.emptyString, String(ApplicationController.currentLocale()).split("_")[0])
        userName: host.signedIn ? (host.sessionController.fname + " " + host.sessionController.lname) : ""
        caseName: host.caseOpen && host.docController.activeCase
                  ? ((host.docController.activeCase.fname || "") + " " + (host.docController.activeCase.lname || ""))
                  : ""
        stepAvailable: host.stepAvailable
        onStepClicked: step => {
            navigationMenu.close();
            if (step === 7) {
                host.navMenuClicked(step);
                return;
            }
            host.goToStep(step);
        }
    }

    UpdateReadyBanner {
        id: updateBanner
        objectName: "updateBanner"
        updates: updates
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        z: 10
        onRestartRequested: updates.installAndRestart()
        onDismissed: updates.dismiss()
    }

    UpdateDialog {
        id: updateDialog
        objectName: "updateDialog"
        updates: updates
    }

    LegacyCleanupDialog {
        id: legacyCleanupDialog
        objectName: "legacyCleanupDialog"
        updates: updates
    }

    ModalRequestProgress {
        id: caseLoadingModal
        objectName: "caseLoadingModal"
        anchors.centerIn: parent
        destroyOnClose: false
        text: qsTr("Synchronizing Case...") + ApplicationController.emptyString
    }

    ModalRequestProgress {
        objectName: "initializingModal"
        anchors.centerIn: parent
        destroyOnClose: false
        text: qsTr("Initializing...") + ApplicationController.emptyString
        visible: host.signedIn && (!host.docController.galleryModel || !host.docController.galleryModel.isReady)
    }

    RequiredFilesDialog {
        objectName: "requiredFilesDialog"
        anchors.centerIn: parent
        manager: ApplicationController.extensionsManager
    }

    GMEventFilter {
        id: touchFilter
        enabled: shellSettings.presenterModeEnabled
        watchedObject: host.Window.window
    }

    // Presenter mode: a circle under the pressed mouse and under every touch point.
    Item {
        objectName: "touchVisualizer"
        anchors.fill: parent
        visible: shellSettings.presenterModeEnabled
        z: 1000

        Repeater {
            model: touchFilter.activeMouse ? [touchFilter.mousePos] : touchFilter.touchPoints

            Rectangle {
                required property var modelData
                // The filter reports window coordinates; the host sits below the menu bar.
                readonly property point spot: host.mapFromItem(null, modelData.x, modelData.y)
                x: spot.x - width / 2
                y: spot.y - height / 2
                width: 48
                height: 48
                radius: 24
                color: Qt.rgba(1, 1, 1, 0.35)
                border.color: "white"
                border.width: 2
            }
        }
    }

    Component {
        id: errorDialogComponent
        ErrorDialog {
            objectName: "errorDialog"
        }
    }

    Component {
        id: successDialogComponent
        SuccessDialog {
            objectName: "successDialog"
        }
    }
}
