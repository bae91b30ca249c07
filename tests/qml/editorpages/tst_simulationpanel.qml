import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The design page's simulation controls, material picker and colour chips against the
// stand-in controller: what they call, when, and what they show for the controller's answers.
TestCase {
    id: testCase
    name: "SimulationPanel"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: pageComponent
        MainEditorPage {
            width: 1280
            height: 800
            controller: StubDesignController {}
            documentController: QtObject {
                property QtObject activeCase: QtObject {
                    signal isReadOnlyChanged
                    property bool readOnly: false
                    property bool scaleCalibrationSet: true
                    property int currentVariationIndex: 0
                    property var photosModel: null
                    // The local photo files by slot, frontal first.
                    property var photoPaths: []
                    function localCasePhotoPath(slot) {
                        return photoPaths[slot] || "";
                    }
                }
            }
        }
    }

    Component {
        id: chipsComponent
        ColorChips {}
    }

    // Records what the page hands the tooth picker.
    Component {
        id: pickerComponent
        QtObject {
            property var calls: []
            function enqueue(id, centre, zoom) {
                calls = calls.concat(["enqueue %1 %2,%3 %4".arg(id).arg(centre.x).arg(centre.y).arg(zoom)]);
            }
            function open() {
                calls = calls.concat(["open"]);
            }
        }
    }

    property var controller

    // The page with the simulation on in the mode.
    function makePage(mode) {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        controller = page.controller;
        controller.simulationMode = mode;
        controller.simulationActive = true;
        controller.calls = [];
        verify(waitForItemPolished(findChild(page, "simulationControls")));
        return page;
    }

    // The calls by name, a slider's repeated value writes as one.
    function callNames() {
        const names = controller.calls.map(call => call.replace(/ -?\d+$/, ""));
        return names.filter((name, i) => i === 0 || name !== names[i - 1]);
    }

    function drag(item) {
        const y = item.height / 2;
        mousePress(item, item.width * 0.25, y);
        mouseMove(item, item.width * 0.5, y);
        mouseMove(item, item.width * 0.75, y);
        mouseRelease(item, item.width * 0.75, y);
    }

    function test_sliderDrag_data() {
        return [
            { tag: "whitening, whitening mode", slider: "whiteningSlider", mode: 1,
              calls: ["beginWhiteningInteraction", "setWhiteningValue", "endWhiteningInteraction"] },
            { tag: "highlights, whitening mode", slider: "highlightsSlider", mode: 1,
              calls: ["beginWhiteningInteraction", "setHighlightsValue", "endWhiteningInteraction"] },
            { tag: "exposure, whitening mode", slider: "exposureSlider", mode: 1,
              calls: ["beginWhiteningInteraction", "setBrightnessValue", "endWhiteningInteraction"] },
            { tag: "exposure, smudge mode", slider: "exposureSlider", mode: 2, calls: ["setBrightnessValue"] },
            { tag: "smudge size", slider: "smudgeSlider", mode: 2, calls: ["setSmudgeSize"] },
            { tag: "lip shadow opacity", slider: "lipShadowOpacitySlider", mode: 1,
              calls: ["setManipLayerActive false", "setLipShadowOpacity", "setManipLayerActive true"] },
            { tag: "lip shadow size", slider: "lipShadowSizeSlider", mode: 2,
              calls: ["setManipLayerActive false", "setLipShadowSize", "setManipLayerActive true"] }
        ];
    }

    // Only a whitening-mode drag of an effect slider is one undo step; the mouth shadow is
    // judged without the handles.
    function test_sliderDrag(data) {
        const page = makePage(data.mode);
        drag(findChild(page, data.slider));
        compare(callNames(), data.calls);
    }

    function test_sliderWritesThePageScale() {
        const page = makePage(1);
        const exposure = findChild(page, "exposureSlider");
        compare(exposure.from, -100);
        compare(exposure.to, 100);
        exposure.value = 0;
        mouseClick(exposure, exposure.leftPadding, exposure.height / 2);
        verify(controller.calls.indexOf("setBrightnessValue -100") >= 0, controller.calls);
        const smudge = findChild(page, "smudgeSlider");
        compare(smudge.from, 5);
        compare(smudge.value, 20);
    }

    function test_controllerState_data() {
        return [
            { tag: "global", selected: 0, templates: true, selectedTemplate: false,
              title: "All Teeth", highlights: true, whiteningEnabled: true },
            { tag: "one tooth with a material", selected: 1, templates: true, selectedTemplate: true,
              title: "Selected Tooth", highlights: true, whiteningEnabled: true },
            { tag: "one tooth with the photo", selected: 1, templates: true, selectedTemplate: false,
              title: "Selected Tooth", highlights: true, whiteningEnabled: false },
            { tag: "two teeth, no materials", selected: 2, templates: false, selectedTemplate: false,
              title: "All Teeth", highlights: false, whiteningEnabled: false }
        ];
    }

    // The panel reads the controller again when the selection changes.
    function test_controllerState(data) {
        const page = makePage(1);
        controller.simulationComponentsSelected = data.selected;
        controller.anyTemplateSimulationComponent = data.templates;
        controller.selectedTemplateTexture = data.selectedTemplate;
        controller.effects = { whitening: 40, highlights: 60, brightness: -30, lipShadowOpacity: 10,
                                    lipShadowSize: 90 };
        controller.selectionChanged(Qt.rect(0, 0, 0, 0), data.selected);
        compare(findChild(page, "simulationPanelTitle").text, data.title);
        compare(findChild(page, "highlightsSlider").visible, data.highlights);
        compare(findChild(page, "whiteningSlider").enabled, data.whiteningEnabled);
        compare(findChild(page, "highlightsSlider").enabled, data.whiteningEnabled);
        verify(findChild(page, "exposureSlider").enabled);
        const values = { whiteningSlider: 40, highlightsSlider: 60, exposureSlider: -30,
                         lipShadowOpacitySlider: 10, lipShadowSizeSlider: 90 };
        for (const name in values)
            compare(findChild(page, name).value, values[name], name);
    }

    function test_effectValuesChangedRereads() {
        const page = makePage(1);
        controller.effects = { whitening: 0, highlights: 100, brightness: 0, lipShadowOpacity: 0,
                                    lipShadowSize: 0 };
        compare(findChild(page, "whiteningSlider").value, 30);
        controller.effectValuesChanged();
        compare(findChild(page, "whiteningSlider").value, 0);
        mouseClick(findChild(page, "resetWhiteningButton"));
        compare(controller.calls, ["resetWhitening"]);
    }

    // Whitening and smudging show the sliders, the fills' mode the materials; off shows neither.
    function test_modeSwapsThePanels() {
        const page = makePage(1);
        const sliders = findChild(page, "simulationPanel");
        const materials = findChild(page, "materialPanel");
        verify(sliders.visible);
        verify(!materials.visible);
        verify(!findChild(page, "smudgeSlider").visible);
        controller.simulationMode = 2;
        verify(sliders.visible);
        verify(findChild(page, "smudgeSlider").visible);
        controller.simulationMode = 3;
        verify(!sliders.visible);
        verify(materials.visible);
        controller.simulationActive = false;
        verify(!findChild(page, "simulationControls").visible);
        verify(!materials.visible);
    }

    function test_materialChoice_data() {
        return [
            { tag: "material", item: "material_SS1", path: ":/SimulationMaterials/QUIX-SS1" },
            { tag: "other material", item: "material_Frenalto", path: ":/SimulationMaterials/GMR-Frenalto" },
            { tag: "frontal photo", item: "photoMaterial_frontal", path: "/cases/c1/frontal.jpg" },
            { tag: "retracted photo", item: "photoMaterial_retracted", path: "/cases/c1/retracted.jpg" }
        ];
    }

    function test_materialChoice(data) {
        const page = makePage(1);
        page.documentController.activeCase.photoPaths = ["/cases/c1/frontal.jpg", "/cases/c1/retracted.jpg"];
        controller.simulationMode = 3;
        const panel = findChild(page, "materialPanel");
        verify(waitForItemPolished(panel));
        const item = findChild(panel, data.item);
        verify(item, data.item);
        verify(item.enabled);
        mouseClick(item);
        compare(controller.calls, ["textureSelected " + data.path]);
    }

    // Without a retracted photo its choice is off; the materials come in their scan order.
    function test_materialList() {
        const page = makePage(1);
        page.documentController.activeCase.photoPaths = ["/cases/c1/frontal.jpg"];
        controller.simulationMode = 3;
        const panel = findChild(page, "materialPanel");
        verify(findChild(panel, "photoMaterial_frontal").enabled);
        verify(!findChild(panel, "photoMaterial_retracted").enabled);
        const names = [];
        for (let row = 0; row < panel.materials.rowCount(); ++row)
            names.push(panel.materials.data(panel.materials.index(row, 0), 258));
        compare(names, ["SS7", "SS1", "Frenalto"]);
    }

    function test_chipClickSetsTheColour() {
        const page = makePage(1);
        mouseClick(findChild(page, "colorPickerButton"));
        const chips = findChild(page, "colorChips");
        tryVerify(() => chips.visible);
        verify(waitForItemPolished(chips));
        compare(chips.count, 28);
        const chip = findChild(chips, "colorChip_7");
        compare(chip.width, 40);
        compare(chip.height, 40);
        mouseClick(chip);
        compare(controller.calls, ["setActiveColor " + chips.swatches.get(7)]);
    }

    function test_outsideColourSelectsItsChip_data() {
        return [
            { tag: "white", colour: "#ffffff", selected: 0 },
            { tag: "black", colour: "#000000", selected: 5 },
            { tag: "upper-case white", colour: "#FFFFFF", selected: -1 },
            { tag: "not a chip", colour: "#eb5757", selected: -1 },
            { tag: "none", colour: "", selected: -1 }
        ];
    }

    function test_outsideColourSelectsItsChip(data) {
        const chips = createTemporaryObject(chipsComponent, testCase, { activeColor: "#999999" });
        verify(waitForItemPolished(chips));
        verify(findChild(chips, "colorChip_2").selected);
        chips.activeColor = data.colour;
        for (let i = 0; i < chips.count; ++i)
            compare(findChild(chips, "colorChip_" + i).selected, i === data.selected, "chip " + i);
    }

    // The page's chips follow the stroke colour the controller previews.
    function test_pageChipsFollowThePreview() {
        const page = makePage(1);
        const chips = findChild(page, "colorChips");
        controller.previewColor = "#000000";
        compare(chips.selectedIndex, 5);
        controller.previewColorMixed = true;
        compare(chips.selectedIndex, -1);
    }

    function test_legacyTeethGoToThePicker_data() {
        return [
            { tag: "legacy teeth", tasks: [[7, Qt.point(50, 10), 0.5], [9, Qt.point(-20, 4), 0.625]],
              calls: ["enqueue 7 50,10 0.5", "enqueue 9 -20,4 0.625", "open"] },
            { tag: "none", tasks: [], calls: [] }
        ];
    }

    function test_legacyTeethGoToThePicker(data) {
        const page = createTemporaryObject(pageComponent, testCase);
        const picker = createTemporaryObject(pickerComponent, testCase);
        page.toothPickerItem = picker;
        page.controller.legacyTeethTasks = data.tasks;
        page.chooseTool(4);
        compare(picker.calls, data.calls);
        page.controller.simulationActive = false;
        compare(picker.calls, data.calls);
    }
}
