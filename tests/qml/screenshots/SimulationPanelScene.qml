import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/GlimoraDesktop/EditorPages"
import "qrc:/qml/GlimoraDesktop/Dialogs"

// The design page's simulation sliders, material picker and colour chips side by side on a
// dark background, and the simulation's refusal dialog, which the test opens.
Rectangle {
    id: scene

    function openDialog() {
        refusal.userText = "No teeth found in the design.  Please create some teeth before activating the Simulation tool.";
        refusal.openCentered();
        return refusal;
    }

    width: 1000
    height: 700
    color: "#101010"

    // The controller's answers with the simulation whitening and no selection.
    QtObject {
        id: controller
        readonly property bool simulationActive: true
        signal simulationModeChanged
        signal effectValuesChanged
        signal selectionChanged
        function getActiveSimulationMode() { return 1; }
        function getNumberOfSimulationComponentsSelected() { return 0; }
        function hasAnyTemplateSimulationComponent() { return true; }
        function selectedComponentHasTemplateTexture() { return false; }
        function getWhiteningValue() { return 30; }
        function getHighlightsValue() { return 100; }
        function getBrightnessValue() { return 0; }
        function getLipShadowOpacity() { return 50; }
        function getLipShadowSize() { return 25; }
    }

    SimulationPanel {
        x: 20
        y: 20
        width: 280
        height: 600
        controller: controller
    }

    MaterialPanel {
        objectName: "materials"
        x: 340
        y: 20
        controller: controller
    }

    ColorChips {
        x: 700
        y: 20
        activeColor: "#000000"
    }

    ErrorDialog {
        id: refusal
        objectName: "refusal"
        destroyOnClose: false
        userTitle: "Simulation Not Available"
    }
}
