import QtQuick
import QtTest
import GlimoraTest
import "qrc:/qml/GlimoraDesktop"

// The page host's workflow: which page each step opens and with what, when a step is available,
// how accepting and rejecting a page move on, the tutorials step, and the drawer.
TestCase {
    id: testCase
    name: "Navigation"
    when: windowShown
    visible: true
    width: 1280
    height: 900

    StubPages {
        id: pages
    }

    // The menu bar as the host and the design pages reach it.
    QtObject {
        id: menuStub
        property QtObject toggleNavigationAction: QtObject {
            property string text
        }
    }

    Component {
        id: sessionComponent
        StubSessionController {}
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
        host = createTemporaryObject(hostComponent, testCase, { stepPages: pages.table, appMenus: menuStub });
        return host;
    }

    function openCase(mainPhoto, retractedPhoto) {
        DocumentController.hasActiveCase = true;
        DocumentController.activeCaseHasMainPhoto = mainPhoto;
        DocumentController.activeCaseHasRetractedPhoto = retractedPhoto;
    }

    function pageStep() {
        return host.currentPage ? host.currentPage.step : undefined;
    }

    function goTo(step) {
        host.goToStep(step);
        tryCompare(host.pageStack, "busy", false);
        compare(pageStep(), step);
    }

    function init() {
        ApplicationController.reset();
        DocumentController.reset();
        OpenedUrls.clear();
    }

    function cleanup() {
        ApplicationController.sessionController = null;
    }

    function test_stackFollowsTheSessionState_data() {
        return [
            { tag: "signed in", signedIn: true, step: 0 },
            { tag: "signed out", signedIn: false, step: -1 }
        ];
    }

    function test_stackFollowsTheSessionState(data) {
        // The session existed before the host: the stack is set at once.
        createHost(data.signedIn);
        compare(host.currentNavStep, data.step);
        compare(pageStep(), data.step);
    }

    function test_sessionArrivingLaterSetsTheStack() {
        host = createTemporaryObject(hostComponent, testCase, { stepPages: pages.table });
        compare(host.pageStack.depth, 0);
        session = createTemporaryObject(sessionComponent, testCase, { loggedIn: true });
        ApplicationController.sessionController = session;
        compare(host.currentNavStep, 0);
        compare(pageStep(), 0);
    }

    function test_stepAvailability_data() {
        return [
            { tag: "no case", open: false, main: false, retracted: false, available: [-1, 0, 6, 7] },
            { tag: "case without photos", open: true, main: false, retracted: false, available: [-1, 0, 1, 6, 7] },
            { tag: "frontal photo", open: true, main: true, retracted: false, available: [-1, 0, 1, 2, 4, 5, 6, 7] },
            { tag: "both photos", open: true, main: true, retracted: true, available: [-1, 0, 1, 2, 3, 4, 5, 6, 7] }
        ];
    }

    function test_stepAvailability(data) {
        createHost(true);
        if (data.open)
            openCase(data.main, data.retracted);
        for (let step = -1; step <= 7; ++step) {
            const available = data.available.indexOf(step) >= 0;
            compare(host.stepAvailable(step), available, "step " + step);
            if (step >= 0) {
                const entry = findChild(host.navigationMenu.contentItem, "navEntry" + step);
                verify(entry, "drawer entry " + step);
                compare(findChild(entry, "stepItem").enabled, available, "drawer entry " + step);
            }
        }
    }

    function test_eachStepOpensItsPage_data() {
        return [
            { tag: "login", step: -1, given: ["sessionController", "updatesController"] },
            { tag: "gallery", step: 0, given: ["sessionController"] },
            { tag: "patient information", step: 1, given: ["sessionController", "theCase"] },
            { tag: "face setup", step: 2, given: [] },
            { tag: "retracted matching", step: 3, given: [] },
            { tag: "design editor", step: 4, given: ["menuBar"] },
            { tag: "export", step: 5, given: ["menuBar"] },
            { tag: "settings", step: 6, given: ["sessionController", "shellSettings"] }
        ];
    }

    function test_eachStepOpensItsPage(data) {
        createHost(true);
        openCase(true, true);
        DocumentController.calls = [];
        goTo(data.step);
        compare(host.currentNavStep, data.step);
        compare(host.pageStack.depth, 1);
        const expected = {
            sessionController: session,
            updatesController: host.updatesController,
            theCase: DocumentController.activeCase,
            menuBar: menuStub,
            shellSettings: host.shellSettings
        };
        for (const name in expected) {
            if (data.given.indexOf(name) >= 0)
                compare(host.currentPage[name], expected[name], name);
            else
                verify(!host.currentPage[name], name + " is not given");
        }
        compare(host.currentVC, host.currentPage.controller);
        compare(DocumentController.calls, ["syncGalleryMetadata"]);
    }

    function test_acceptMovesOn_data() {
        return [
            { tag: "details to face setup", from: 1, retracted: false, to: 2 },
            { tag: "face setup with retracted photo", from: 2, retracted: true, to: 3 },
            { tag: "face setup without retracted photo", from: 2, retracted: false, to: 4 },
            { tag: "retracted matching to design", from: 3, retracted: true, to: 4 },
            { tag: "design to export", from: 4, retracted: false, to: 5 }
        ];
    }

    function test_acceptMovesOn(data) {
        createHost(true);
        openCase(true, data.retracted);
        goTo(data.from);
        const controller = host.currentVC;
        host.currentPage.accepted();
        compare(controller.saves, 1);
        tryCompare(host.pageStack, "busy", false);
        compare(host.currentNavStep, data.to);
        compare(pageStep(), data.to);
    }

    function test_backGoesToTheStepBefore_data() {
        return [
            { tag: "export to design", from: 5, retracted: false, to: 4 },
            { tag: "design to retracted matching", from: 4, retracted: true, to: 3 },
            { tag: "design without retracted photo to face setup", from: 4, retracted: false, to: 2 },
            { tag: "retracted matching to face setup", from: 3, retracted: true, to: 2 },
            { tag: "face setup to details", from: 2, retracted: false, to: 1 }
        ];
    }

    function test_backGoesToTheStepBefore(data) {
        createHost(true);
        openCase(true, data.retracted);
        goTo(data.from);
        const controller = host.currentVC;
        host.currentPage.backRequested();
        compare(controller.saves, 1);
        tryCompare(host.pageStack, "busy", false);
        compare(host.currentNavStep, data.to);
        compare(pageStep(), data.to);
    }

    function test_rejectGoesToExport() {
        createHost(true);
        openCase(true, false);
        goTo(4);
        host.currentPage.rejected();
        tryCompare(host.pageStack, "busy", false);
        compare(host.currentNavStep, 5);
        compare(pageStep(), 5);
    }

    function test_galleryRequestsReachTheDocumentController() {
        createHost(true);
        host.currentPage.requestOpenCase("case-1");
        host.currentPage.requestNewCase();
        compare(DocumentController.calls.filter(call => call !== "syncGalleryMetadata"), ["openCase case-1", "newCase"]);
    }

    function test_tutorialStepOpensTheBrowserOnly() {
        createHost(true);
        openCase(true, false);
        goTo(4);
        const page = host.currentPage;
        host.navigationMenu.open();
        tryCompare(host.navigationMenu, "opened", true);
        mouseClick(findChild(findChild(host.navigationMenu.contentItem, "navEntry7"), "stepItem"));
        compare(OpenedUrls.urls, ["https://website.invalid/tutorials?utm_source=gmr" + Qt.platform.os
                                  + "&utm_campaign=nav_menu&utm_medium=GMR_Software"]);
        compare(host.currentNavStep, 4);
        compare(host.currentPage, page);
        const entry = findChild(host.navigationMenu.contentItem, "navEntry4");
        verify(entry.active);
        verify(!findChild(host.navigationMenu.contentItem, "navEntry7").active);
    }

    function test_drawerItemGoesToItsStep() {
        createHost(true);
        host.navigationMenu.open();
        tryCompare(host.navigationMenu, "opened", true);
        mouseClick(findChild(findChild(host.navigationMenu.contentItem, "navEntry6"), "stepItem"));
        tryCompare(host.navigationMenu, "visible", false);
        tryCompare(host.pageStack, "busy", false);
        compare(host.currentNavStep, 6);
        compare(pageStep(), 6);
        verify(findChild(host.navigationMenu.contentItem, "navEntry6").active);
    }

    function test_toggleTextFollowsTheDrawer() {
        createHost(true);
        compare(menuStub.toggleNavigationAction.text, "Show Navigation Menu");
        host.toggleNavigationMenu();
        tryCompare(host.navigationMenu, "opened", true);
        compare(menuStub.toggleNavigationAction.text, "Hide Navigation Menu");
        host.toggleNavigationMenu();
        tryCompare(host.navigationMenu, "visible", false);
        compare(menuStub.toggleNavigationAction.text, "Show Navigation Menu");
    }

    function test_drawerNames() {
        createHost(true);
        compare(findChild(host.navigationMenu.contentItem, "userNameLabel").text, "Grace Hopper");
        compare(host.navigationMenu.caseName, "");
        openCase(false, false);
        compare(host.navigationMenu.caseName, "Ada Lovelace");
    }

    function test_drawerSizesFollowTheLanguage_data() {
        return [
            { tag: "en_US", width: 230, itemWidth: 220, pixelSize: 18 },
            { tag: "pt", width: 270, itemWidth: 220, pixelSize: 18 },
            { tag: "es", width: 270, itemWidth: 220, pixelSize: 16 },
            { tag: "ru", width: 270, itemWidth: 240, pixelSize: 16 },
            { tag: "fr", width: 230, itemWidth: 220, pixelSize: 16 },
            { tag: "de", width: 230, itemWidth: 220, pixelSize: 18 }
        ];
    }

    function test_drawerSizesFollowTheLanguage(data) {
        createHost(true);
        ApplicationController.setLanguage(data.tag);
        compare(host.navigationMenu.width, data.width);
        const entry = findChild(host.navigationMenu.contentItem, "navEntry6");
        compare(entry.width, data.itemWidth);
        compare(findChild(entry, "stepItem").font.pixelSize, data.pixelSize);
    }

    function test_shutdownStopsRenderingAndEmptiesTheStack() {
        createHost(true);
        openCase(true, false);
        goTo(4);
        const renderItem = host.currentPage.renderItem;
        ApplicationController.applicationShuttingDown();
        compare(renderItem.renderingEnabled, false);
        compare(host.pageStack.depth, 0);
        compare(host.currentVC, null);
    }

    function test_sizeChangesAreReported() {
        createHost(true);
        const before = ApplicationController.windowSizeNotifications;
        host.anchors.fill = undefined;
        host.width = 900;
        host.height = 700;
        compare(ApplicationController.windowSizeNotifications, before + 2);
    }
}
