import QtQuick
import QtQuick.Controls

// The window's menu bar: quitting, undo and redo of the page on screen, signing out, the drawer
// and the zoom of the page, and the help links. What is enabled follows the page host's state.
MenuBar {
    id: menus

    // The root window and the main page host, once it is loaded.
    property var window
    property var host
    property var sessionController: ApplicationController.sessionController

    readonly property bool noOverlay: !(window && window.overlayOpen)
    readonly property var pageController: host ? host.currentVC : null
    readonly property bool pageInFront: noOverlay && host !== null && host !== undefined && !host.drawerVisible
    readonly property bool signedIn: noOverlay && !!sessionController && sessionController.loggedIn
                                     && !(window && window.overlayMode)
    readonly property string platformName: Qt.platform.os
    readonly property string supportAddress: "support@quorvane.example"

    readonly property alias toggleNavigationAction: toggleNavigation
    readonly property alias editMenu: editMenu
    readonly property alias viewMenu: viewMenu

    function callPage(name) {
        const page = host ? host.currentPage : null;
        if (page && typeof page[name] === "function")
            page[name]();
    }

    function tutorialsUrl(campaign) {
        return ApplicationController.websiteBaseURL() + "/tutorials?utm_source=gmr" + platformName
            + "&utm_campaign=" + campaign + "&utm_medium=GMR_Software";
    }

    // A menu as wide as its widest item, so that no item's text is cut.
    component FittingMenu: Menu {
        width: {
            let widest = implicitWidth;
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i);
                if (item)
                    widest = Math.max(widest, item.implicitWidth + leftPadding + rightPadding);
            }
            return widest;
        }
    }

    Component.onCompleted: {
        editMenu.title = Qt.binding(() => qsTr("&Edit") + ApplicationController.emptyString);
        viewMenu.title = Qt.binding(() => qsTr("&View") + ApplicationController.emptyString);
    }

    FittingMenu {
        title: qsTr("&File") + ApplicationController.emptyString

        Action {
            objectName: "quitAction"
            text: qsTr("Quit") + ApplicationController.emptyString
            onTriggered: ApplicationController.closeMainWindow()
        }
    }

    FittingMenu {
        id: editMenu
        title: "editing"

        Action {
            objectName: "undoAction"
            text: qsTr("&Undo") + ApplicationController.emptyString
            shortcut: StandardKey.Undo
            enabled: menus.pageInFront && !!menus.pageController && !!menus.pageController.canUndo
            onTriggered: menus.pageController.undo()
        }
        Action {
            objectName: "redoAction"
            text: qsTr("&Redo") + ApplicationController.emptyString
            shortcut: StandardKey.Redo
            enabled: menus.pageInFront && !!menus.pageController && !!menus.pageController.canRedo
            onTriggered: menus.pageController.redo()
        }
    }

    FittingMenu {
        title: qsTr("&Account") + ApplicationController.emptyString

        Action {
            objectName: "logoutAction"
            text: qsTr("Log &Out") + ApplicationController.emptyString
            enabled: menus.signedIn
            onTriggered: menus.sessionController.logout()
        }
    }

    FittingMenu {
        id: viewMenu
        title: "viewing"

        Action {
            id: toggleNavigation
            objectName: "toggleNavigationAction"
            text: qsTr("Toggle Navigation Menu") + ApplicationController.emptyString
            enabled: menus.signedIn
            onTriggered: {
                if (menus.host)
                    menus.host.toggleNavigationMenu();
            }
        }
        Action {
            objectName: "zoomFitAction"
            text: qsTr("Zoom &Fit to View") + ApplicationController.emptyString
            shortcut: "Ctrl+F"
            enabled: menus.pageInFront && !!menus.pageController && !!menus.pageController.canZoom
            onTriggered: menus.callPage("zoomFitToView")
        }
        Action {
            objectName: "zoomInAction"
            text: qsTr("Zoom &In") + ApplicationController.emptyString
            shortcut: StandardKey.ZoomIn
            enabled: menus.pageInFront && !!menus.pageController && !!menus.pageController.canZoom
            onTriggered: menus.callPage("zoomIn")
        }
        Action {
            objectName: "zoomOutAction"
            text: qsTr("Zoom &Out") + ApplicationController.emptyString
            shortcut: StandardKey.ZoomOut
            enabled: menus.pageInFront && !!menus.pageController && !!menus.pageController.canZoom
            onTriggered: menus.callPage("zoomOut")
        }
    }

    FittingMenu {
        title: qsTr("&Help") + ApplicationController.emptyString

        Action {
            objectName: "tutorialsAction"
            text: qsTr("Tutorial Videos") + ApplicationController.emptyString
            onTriggered: Qt.openUrlExternally(menus.tutorialsUrl("application_menu"))
        }
        MenuSeparator {}
        Action {
            objectName: "checkForUpdatesAction"
            text: qsTr("Check for &Updates...") + ApplicationController.emptyString
            onTriggered: {
                if (menus.host)
                    menus.host.updatesController.checkForUpdates();
            }
        }
        Action {
            objectName: "supportAction"
            text: qsTr("Questions? Contact Support") + ApplicationController.emptyString
            onTriggered: Qt.openUrlExternally("mailto:" + menus.supportAddress + "?subject=Help needed: Glimora "
                                              + menus.platformName)
        }
        Action {
            objectName: "websiteAction"
            text: qsTr("Visit Our Website") + ApplicationController.emptyString
            onTriggered: Qt.openUrlExternally(ApplicationController.websiteBaseURL() + "?utm_source=gmr"
                                              + menus.platformName
                                              + "&utm_campaign=application_menu&utm_medium=GMR_Software")
        }
    }
}
