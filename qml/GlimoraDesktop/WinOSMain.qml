import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.settings

// The program's window: it keeps its size and place, starts the rendering engine once it is
// complete, and loads the main page host when the application is ready for it.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    property bool overlayMode: false
    property bool popupOpen: false
    property bool dialogOpen: false
    readonly property bool overlayOpen: popupOpen || dialogOpen
    readonly property var host: hostLoader.item
    readonly property int currentWorkflowStep: host ? host.currentNavStep : -1
    readonly property var currentController: host ? host.currentVC : null

    // The header bars of the pages open the drawer through this.
    function openNavigationMenu() {
        if (host)
            host.navigationMenu.open();
    }

    // Shrinks the window to the available desktop and moves it back onto it when it lies outside.
    function keepOnScreen() {
        const available = Screen.desktopAvailableWidth;
        const availableHeight = Screen.desktopAvailableHeight;
        if (width > available)
            width = available;
        if (height > availableHeight)
            height = availableHeight;
        if (x < 0 || x > available - width)
            x = 0;
        if (y < 0 || y > availableHeight - height)
            y = 40;
    }

    title: qsTr("Glimora") + ApplicationController.emptyString
    width: 768
    height: 1024
    minimumWidth: 740
    minimumHeight: 600
    color: "#3b3b3b"
    flags: Qt.Window | Qt.WindowFullscreenButtonHint

    // The file and folder dialogs draw their grounds from the palette, not from the Material
    // theme, while their texts follow the theme's white: the palette carries the window's dark
    // colours, so that their rows are white on dark and the chosen row keeps its white text on a
    // tint of the accent; the grey "button" draws the path bar's edge and separators.
    palette {
        window: "#424242"
        windowText: "white"
        base: "#2f2f2f"
        alternateBase: "#424242"
        text: "white"
        button: "#8a8a8a"
        buttonText: "white"
        light: "#4a4a4a"
        midlight: "#4f4f4f"
        mid: "#5a5a5a"
        dark: "#2a2a2a"
        shadow: "black"
        highlight: "#7bd1e5"
        highlightedText: "white"
        placeholderText: "#9e9e9e"
        brightText: "white"
    }

    menuBar: GMAppMenus {
        id: appMenus
        window: window
        host: window.host
    }

    Component.onCompleted: {
        console.log("Screen devicePixelRatio: " + Screen.devicePixelRatio + " pixel density: " + Screen.pixelDensity);
        keepOnScreen();
        ApplicationController.initializeVellum(window);
    }

    Settings {
        property alias windowWidth: window.width
        property alias windowHeight: window.height
        property alias x: window.x
        property alias y: window.y
    }

    FontLoader {
        source: "qrc:/fonts/fa-solid-900.ttf"
    }

    FontLoader {
        source: "qrc:/fonts/fa-regular-400.ttf"
    }

    FontLoader {
        source: "qrc:/fonts/HelveticaNeue.ttf"
    }

    Connections {
        target: ApplicationController

        function onApplicationReady() {
            hostLoader.setSource(Qt.resolvedUrl("MainWindow.qml"), { appMenus: appMenus });
        }
    }

    // The drawer's key works wherever the focus is, dialogs and the drawer included; the menu's
    // items therefore carry no key of their own, which would make the key ambiguous. The drawer's
    // key asks the menu item whether it may act at the moment it is pressed. The Quit key has
    // its application-wide shortcut on this window from start-up; a second one here would make
    // the key ambiguous, and an ambiguous key does nothing.
    Shortcut {
        sequence: "Ctrl+T"
        context: Qt.ApplicationShortcut
        onActivated: {
            if (appMenus.toggleNavigationAction.enabled)
                appMenus.toggleNavigationAction.trigger();
        }
    }

    // Escape only leaves full screen; in a window it belongs to the page. The key exists only in
    // full screen, so that it is taken before the page sees it there and reaches the page else.
    Shortcut {
        objectName: "leaveFullScreenShortcut"
        sequence: window.visibility === Window.FullScreen ? "Esc" : ""
        onActivated: window.showNormal()
    }

    FocusScope {
        anchors.fill: parent
        focus: true
        onActiveFocusChanged: {
            if (activeFocus)
                ApplicationController.windowActiveChanged(true);
        }

        Loader {
            id: hostLoader
            objectName: "hostLoader"
            anchors.fill: parent
            focus: true
        }
    }
}
