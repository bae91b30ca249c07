import QtQuick
import QtQuick.Controls

// The program's root window. It starts the engine once it is complete and shows its content
// only when the controller reports the application ready, since the engine, the document
// controller and the image providers are published only then.
ApplicationWindow {
    id: mainWindow

    // The view controller of the page on screen; the shutdown hands its scene to the open case.
    property var currentController: content.item && content.item.controller !== undefined
                                    ? content.item.controller : null

    width: 1280
    height: 800
    title: "Glimora"
    color: "white"

    Component.onCompleted: ApplicationController.initializeVellum(mainWindow)

    Connections {
        target: ApplicationController
        function onApplicationReady() {
            content.active = true
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            Image {
                anchors.centerIn: parent
                source: "qrc:/GMRLogo.png"
                fillMode: Image.PreserveAspectFit
                width: Math.min(parent.width / 3, 320)
            }
        }
    }
}
