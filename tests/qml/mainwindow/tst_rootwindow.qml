import QtQuick
import QtQuick.Window
import QtTest
import Qt.labs.settings
import GlimoraTest

// The program's window: its kept geometry, the engine's start, the page host loaded when the
// application is ready, the menus and their enabling, and the keys it handles itself.
TestCase {
    id: testCase
    name: "RootWindow"
    when: windowShown
    visible: true
    width: 400
    height: 300

    StubPages {
        id: pages
    }

    Component {
        id: sessionComponent
        StubSessionController {}
    }

    Component {
        id: storeComponent
        Settings {}
    }

    // Counts the keys that reach the page.
    Component {
        id: pageKeysComponent
        Item {
            property int escapes: 0
            anchors.fill: parent
            focus: true
            Keys.onEscapePressed: escapes++
        }
    }

    readonly property url rootUrl: "qrc:/qml/GlimoraDesktop/WinOSMain.qml"
    property var window
    property var session

    function storeGeometry(values) {
        const store = storeComponent.createObject(testCase);
        for (const key of ["windowWidth", "windowHeight", "x", "y"])
            store.setValue(key, values[key]);
        store.sync();
        store.destroy();
    }

    function createWindow(signedIn) {
        if (signedIn !== undefined) {
            session = createTemporaryObject(sessionComponent, testCase, { loggedIn: signedIn });
            ApplicationController.sessionController = session;
        }
        const component = Qt.createComponent(rootUrl);
        compare(component.status, Component.Ready, component.errorString());
        window = createTemporaryObject(component, testCase);
        verify(window);
        return window;
    }

    function showReadyWindow(signedIn) {
        createWindow(signedIn);
        window.show();
        window.requestActivate();
        tryCompare(window, "active", true);
        ApplicationController.applicationReady();
        verify(window.host);
        tryCompare(window.host.pageStack, "busy", false);
        return window;
    }

    function action(name) {
        const menus = window.menuBar;
        for (let m = 0; m < menus.count; ++m) {
            const menu = menus.menuAt(m);
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i);
                if (item && item.action && item.action.objectName === name)
                    return item.action;
            }
        }
        fail("no action " + name);
    }

    function init() {
        ApplicationController.reset();
        DocumentController.reset();
        OpenedUrls.clear();
    }

    function cleanup() {
        ApplicationController.sessionController = null;
    }

    function test_geometryRestoredAndKeptOnScreen_data() {
        const w = Screen.desktopAvailableWidth;
        const h = Screen.desktopAvailableHeight;
        return [
            { tag: "on screen", stored: { windowWidth: 740, windowHeight: 600, x: 10, y: 0 }, expected: { width: 740, height: 600, x: 10, y: 0 } },
            { tag: "left of the screen", stored: { windowWidth: 740, windowHeight: 600, x: -500, y: 0 }, expected: { width: 740, height: 600, x: 0, y: 0 } },
            { tag: "right of the screen", stored: { windowWidth: 740, windowHeight: 600, x: w, y: 0 }, expected: { width: 740, height: 600, x: 0, y: 0 } },
            { tag: "above the screen", stored: { windowWidth: 740, windowHeight: 600, x: 10, y: -300 }, expected: { width: 740, height: 600, x: 10, y: 40 } },
            { tag: "below the screen", stored: { windowWidth: 740, windowHeight: 600, x: 10, y: h + 50 }, expected: { width: 740, height: 600, x: 10, y: 40 } },
            { tag: "larger than the screen", stored: { windowWidth: w + 400, windowHeight: h + 400, x: 0, y: 0 }, expected: { width: w, height: h, x: 0, y: 0 } }
        ];
    }

    function test_geometryRestoredAndKeptOnScreen(data) {
        storeGeometry(data.stored);
        createWindow();
        for (const key in data.expected)
            compare(window[key], data.expected[key], key);
    }

    function test_geometryIsStored() {
        storeGeometry({ windowWidth: 740, windowHeight: 600, x: 0, y: 0 });
        createWindow();
        window.width = 760;
        window.x = 12;
        window.destroy();
        wait(0);
        createWindow();
        compare(window.width, 760);
        compare(window.x, 12);
    }

    function test_engineStartsOnceAndTheHostWaitsForReadiness() {
        createWindow(false);
        compare(ApplicationController.initializeVellumCalls, 1);
        compare(ApplicationController.vellumWindow, window);
        compare(window.host, null);
        compare(window.currentWorkflowStep, -1);
        compare(window.currentController, null);
        compare(window.title, "Glimora");
        compare(window.minimumWidth, 740);
        compare(window.minimumHeight, 600);
        compare(window.color, "#3b3b3b");

        ApplicationController.applicationReady();
        verify(window.host);
        compare(window.currentWorkflowStep, -1);
        compare(window.host.currentPage.objectName, "");
        verify(window.host.currentPage.updatesController);
        compare(ApplicationController.initializeVellumCalls, 1);
    }

    function test_hostShowsTheGalleryToASignedInUser() {
        showReadyWindow(true);
        compare(window.currentWorkflowStep, 0);
        compare(window.host.currentPage.objectName, "Gallery Page");
        // The gallery's own view controller is the window's current one.
        verify(window.currentController);
        compare(window.currentController, window.host.currentPage.controller);
    }

    function test_windowReportsItsActiveFocus() {
        showReadyWindow(false);
        verify(ApplicationController.windowActiveCalls >= 1);
    }

    function test_escapeLeavesFullScreenOnly() {
        showReadyWindow(true);
        const pageKeys = createTemporaryObject(pageKeysComponent, window.contentItem);
        pageKeys.forceActiveFocus();
        tryCompare(pageKeys, "activeFocus", true);
        const leaveFullScreen = findChild(window, "leaveFullScreenShortcut");
        verify(leaveFullScreen);

        // In a window the key is the page's.
        compare(leaveFullScreen.sequence, "");
        keyClick(Qt.Key_Escape);
        compare(pageKeys.escapes, 1);

        // In full screen the window takes it (once the state change has been announced).
        window.showFullScreen();
        tryCompare(leaveFullScreen, "sequence", "Esc");
        keyClick(Qt.Key_Escape);
        tryVerify(() => window.visibility !== Window.FullScreen);
        compare(pageKeys.escapes, 1);
        tryCompare(leaveFullScreen, "sequence", "");
    }

    function test_menuEnabling_data() {
        return [
            { tag: "signed out", signedIn: false, step: -1, overlayMode: false, popup: false, drawer: false, canUndo: false,
              zoom: true, undo: false, toggle: false, logout: false },
            { tag: "gallery page", signedIn: true, step: 0, overlayMode: false, popup: false, drawer: false, canUndo: false,
              zoom: true, undo: false, toggle: true, logout: true },
            { tag: "design page with undo", signedIn: true, step: 4, overlayMode: false, popup: false, drawer: false, canUndo: true,
              zoom: true, undo: true, toggle: true, logout: true },
            { tag: "drawer shown", signedIn: true, step: 4, overlayMode: false, popup: false, drawer: true, canUndo: true,
              zoom: false, undo: false, toggle: true, logout: true },
            { tag: "overlay mode", signedIn: true, step: 4, overlayMode: true, popup: false, drawer: false, canUndo: true,
              zoom: true, undo: true, toggle: false, logout: false },
            { tag: "popup open", signedIn: true, step: 4, overlayMode: false, popup: true, drawer: false, canUndo: true,
              zoom: false, undo: false, toggle: false, logout: false }
        ];
    }

    function test_menuEnabling(data) {
        showReadyWindow(data.signedIn);
        DocumentController.hasActiveCase = true;
        DocumentController.activeCaseHasMainPhoto = true;
        window.host.stepPages = pages.table;
        window.host.goToStep(data.step);
        tryCompare(window.host.pageStack, "busy", false);
        window.currentController.canUndo = data.canUndo;
        window.overlayMode = data.overlayMode;
        window.popupOpen = data.popup;
        if (data.drawer) {
            window.openNavigationMenu();
            tryCompare(window.host.navigationMenu, "opened", true);
        }
        for (const name of ["zoomInAction", "zoomOutAction", "zoomFitAction"])
            compare(action(name).enabled, data.zoom, name);
        compare(action("undoAction").enabled, data.undo, "undo");
        compare(action("redoAction").enabled, false, "redo");
        compare(action("toggleNavigationAction").enabled, data.toggle, "toggle");
        compare(action("logoutAction").enabled, data.logout, "log out");
    }

    function test_menuActionsReachThePage() {
        showReadyWindow(true);
        DocumentController.hasActiveCase = true;
        DocumentController.activeCaseHasMainPhoto = true;
        window.host.stepPages = pages.table;
        window.host.goToStep(4);
        tryCompare(window.host.pageStack, "busy", false);
        const page = window.host.currentPage;
        page.controller.canUndo = true;
        page.controller.canRedo = true;
        for (const name of ["zoomInAction", "zoomOutAction", "zoomFitAction", "undoAction", "redoAction"])
            action(name).trigger();
        compare(page.calls, ["zoomIn", "zoomOut", "zoomFitToView", "undo", "redo"]);
        action("logoutAction").trigger();
        compare(session.logoutCalls, 1);
        action("checkForUpdatesAction").trigger();
        compare(window.host.updatesController.calls, ["checkForUpdates"]);
    }

    function test_helpLinks() {
        showReadyWindow(true);
        for (const name of ["tutorialsAction", "supportAction", "websiteAction"])
            action(name).trigger();
        const os = Qt.platform.os;
        compare(OpenedUrls.urls, [
            "https://website.invalid/tutorials?utm_source=gmr" + os + "&utm_campaign=application_menu&utm_medium=GMR_Software",
            "mailto:support@quorvane.example?subject=Help needed: Glimora " + os,
            "https://website.invalid?utm_source=gmr" + os + "&utm_campaign=application_menu&utm_medium=GMR_Software"
        ]);
    }

    function test_menuTitles() {
        createWindow(false);
        const titles = [];
        for (let m = 0; m < window.menuBar.count; ++m)
            titles.push(window.menuBar.menuAt(m).title);
        compare(titles, ["&File", "&Edit", "&Account", "&View", "&Help"]);
    }

    // A menu is as wide as its widest item, so no item's text is cut; the drawer's item gets a
    // longer text once the page host is there.
    function test_menuItemsShowTheirWholeText() {
        showReadyWindow(true);
        const menus = window.menuBar;
        for (let m = 0; m < menus.count; ++m) {
            const menu = menus.menuAt(m);
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i);
                if (item.action)
                    verify(menu.width - menu.leftPadding - menu.rightPadding >= item.implicitWidth, item.text);
            }
        }
    }

    function test_ctrlTTogglesTheDrawerAndItsText() {
        showReadyWindow(true);
        const toggle = action("toggleNavigationAction");
        compare(toggle.text, "Show Navigation Menu");
        keyClick(Qt.Key_T, Qt.ControlModifier);
        tryCompare(window.host.navigationMenu, "opened", true);
        compare(toggle.text, "Hide Navigation Menu");
        keyClick(Qt.Key_T, Qt.ControlModifier);
        tryCompare(window.host.navigationMenu, "visible", false);
        compare(toggle.text, "Show Navigation Menu");
    }

    function test_drawerReachesTheWindowsBottom() {
        showReadyWindow(true);
        verify(window.menuBar.height > 0);
        window.openNavigationMenu();
        const menu = window.host.navigationMenu;
        tryCompare(menu, "opened", true);
        compare(menu.y, 0);
        compare(menu.height, window.height);
    }

    function test_ctrlTFollowsTheSignIn() {
        showReadyWindow(false);
        keyClick(Qt.Key_T, Qt.ControlModifier);
        wait(50);
        verify(!window.host.navigationMenu.visible);
        session.loggedIn = true;
        keyClick(Qt.Key_T, Qt.ControlModifier);
        tryCompare(window.host.navigationMenu, "opened", true);
    }

    function test_quitClosesTheMainWindow() {
        showReadyWindow(false);
        action("quitAction").trigger();
        compare(ApplicationController.closeMainWindowCalls, 1);
    }
}
