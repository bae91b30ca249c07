import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../UIControls"

// The controls of the active simulation: the effect sliders while whitening or smudging, the
// material choice in the fills' mode. The panel reads the controller's values whenever the
// mode, the effects or the selection change, and writes the sliders' page scales back.
Item {
    id: panel

    property var controller
    property var activeCase

    // The simulation tool's mode while the simulation is on, else -1.
    property int mode: -1
    property int selectedCount: 0
    property bool hasTemplates: false
    property bool selectedHasTemplate: false

    function refresh() {
        mode = controller.simulationActive ? controller.getActiveSimulationMode() : -1;
        if (mode < 0)
            return;
        selectedCount = controller.getNumberOfSimulationComponentsSelected();
        hasTemplates = controller.hasAnyTemplateSimulationComponent();
        selectedHasTemplate = controller.selectedComponentHasTemplateTexture();
        whitening.value = controller.getWhiteningValue();
        highlights.value = controller.getHighlightsValue();
        exposure.value = controller.getBrightnessValue();
        lipShadowOpacity.value = controller.getLipShadowOpacity();
        lipShadowSize.value = controller.getLipShadowSize();
    }

    // A drag of an effect slider while whitening undoes as one step.
    function effectPressedChanged(pressed) {
        if (mode !== 1)
            return;
        if (pressed)
            controller.beginWhiteningInteraction();
        else
            controller.endWhiteningInteraction();
    }

    // The handles would hide the mouth shadow being judged.
    function maskEffectPressedChanged(pressed) {
        controller.setManipLayerActive(!pressed);
    }

    Component.onCompleted: refresh()

    Connections {
        target: panel.controller
        function onSimulationActiveChanged() {
            panel.refresh();
        }
        function onSimulationModeChanged() {
            panel.refresh();
        }
        function onEffectValuesChanged() {
            panel.refresh();
        }
        function onSelectionChanged() {
            panel.refresh();
        }
    }

    Rectangle {
        id: sliderPanel
        objectName: "simulationPanel"
        anchors.right: parent.right
        anchors.top: parent.top
        visible: panel.mode >= 0 && panel.mode !== 3
        width: 280
        height: sliders.implicitHeight + 24
        radius: 12
        color: Material.background

        Column {
            id: sliders
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4

            Label {
                objectName: "simulationPanelTitle"
                text: panel.selectedCount === 1 ? qsTr("Selected Tooth") : qsTr("All Teeth")
                font.pixelSize: 16
                font.bold: true
            }

            Label {
                text: qsTr("Whitening")
            }
            GMSlider {
                id: whitening
                objectName: "whiteningSlider"
                orientation: Qt.Horizontal
                width: parent.width
                from: 0
                to: 100
                enabled: panel.selectedCount === 0 || panel.selectedHasTemplate
                onMoved: panel.controller.setWhiteningValue(value)
                onPressedChanged: panel.effectPressedChanged(pressed)
            }

            Label {
                visible: highlights.visible
                text: qsTr("Highlights")
            }
            GMSlider {
                id: highlights
                objectName: "highlightsSlider"
                orientation: Qt.Horizontal
                width: parent.width
                visible: panel.hasTemplates
                from: 0
                to: 100
                enabled: panel.selectedCount === 0 || panel.selectedHasTemplate
                onMoved: panel.controller.setHighlightsValue(value)
                onPressedChanged: panel.effectPressedChanged(pressed)
            }

            Label {
                text: qsTr("Exposure")
            }
            GMSlider {
                id: exposure
                objectName: "exposureSlider"
                orientation: Qt.Horizontal
                width: parent.width
                from: -100
                to: 100
                onMoved: panel.controller.setBrightnessValue(value)
                onPressedChanged: panel.effectPressedChanged(pressed)
            }

            Label {
                visible: smudge.visible
                text: qsTr("Smudge size")
            }
            GMSlider {
                id: smudge
                objectName: "smudgeSlider"
                orientation: Qt.Horizontal
                width: parent.width
                visible: panel.mode === 2
                from: 5
                to: 100
                value: 20
                onMoved: panel.controller.setSmudgeSize(value)
            }

            Label {
                text: qsTr("Lip shadow")
            }
            GMSlider {
                id: lipShadowOpacity
                objectName: "lipShadowOpacitySlider"
                orientation: Qt.Horizontal
                width: parent.width
                from: 0
                to: 100
                onMoved: panel.controller.setLipShadowOpacity(value)
                onPressedChanged: panel.maskEffectPressedChanged(pressed)
            }

            Label {
                text: qsTr("Lip shadow size")
            }
            GMSlider {
                id: lipShadowSize
                objectName: "lipShadowSizeSlider"
                orientation: Qt.Horizontal
                width: parent.width
                from: 0
                to: 100
                onMoved: panel.controller.setLipShadowSize(value)
                onPressedChanged: panel.maskEffectPressedChanged(pressed)
            }

            Button {
                objectName: "resetWhiteningButton"
                flat: true
                text: qsTr("Reset")
                onClicked: panel.controller.resetWhitening()
            }
        }
    }

    MaterialPanel {
        objectName: "materialPanel"
        anchors.right: parent.right
        anchors.top: parent.top
        visible: panel.mode === 3
        controller: panel.controller
        activeCase: panel.activeCase
    }
}
