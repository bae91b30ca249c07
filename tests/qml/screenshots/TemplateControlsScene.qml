import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The design page's template browser, shape menu and tooth picker on the main window's
// background, which the test shows one at a time.
Rectangle {
    id: scene

    function showPanel(name) {
        browser.close();
        picker.close();
        shapeMenu.visible = name === "shapeMenu";
        if (name === "browser" || name === "partners") {
            browser.open();
            if (name === "partners")
                browser.templateModel.rootPath = "Frenalto/manifest.json";
        }
        else if (name === "picker") {
            picker.enqueue(1, Qt.point(0, 0), 1);
            picker.open();
        }
        return name === "browser" || name === "partners" ? browser : name === "picker" ? picker : shapeMenu;
    }

    width: 1000
    height: 700
    color: "#3b3b3b"

    QtObject {
        id: controller
        function importTemplateToCurrentSceneRequested(path) {}
        function updateTemplatePathForStroke(strokeId, source, applySymmetric) {}
        function setToothTagForStroke(strokeId, toothId) {}
        function ensureToothOrdering() {}
    }

    TemplateBrowser {
        id: browser
        anchors.centerIn: parent
        controller: controller
    }

    ToothShapeMenu {
        id: shapeMenu
        x: 40
        y: 40
        visible: false
        controller: controller
        strokeId: 1
        toothNumber: "11"
    }

    ToothPicker {
        id: picker
        anchors.centerIn: parent
        controller: controller
    }
}
