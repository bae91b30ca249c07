import QtQuick

// Stands in for the design controller: the state the page reads, and a record of what the
// page calls, in order, as "name" or "name argument…".
QtObject {
    id: stub

    property var calls: []
    // An array of the test's that also receives every call, and outlives the stand-in.
    property var sink: null

    property var renderItem: null
    property bool readOnly: false
    property bool canUndo: false
    property bool canRedo: false
    property bool isLayerSetupActive: false
    property bool interactionLocked: false
    property bool scaleCalibrationMode: false
    property real scaleDistanceMM: 10
    property point scaleP1: Qt.point(-100, 0)
    property point scaleP2: Qt.point(100, 0)
    property bool simulationActive: false
    property bool measuresLayerActive: true
    property int activePhotoTag: 0
    property var snapshotListModel: ["unnamed design"]
    property color previewColor: "white"
    property bool previewColorMixed: false
    property real previewLineWeight: 1
    property int previewLineStyle: 1
    property bool previewLineStyleMixed: false

    property QtObject objectPropertyController: StubObjectProperties {
        property var editorWindow: null
        property var renderItem: null
        function refreshCalibrationScale() {
            stub.record("refreshCalibrationScale", []);
        }
    }

    signal newSceneCreated
    signal requestScaleCalibration(size size, point center, real zoom)
    signal caliperMoved(point p1, point p2)
    signal selectionChanged(rect bounds, int selectedCount)
    signal sceneSelectedBoundsUpdated(rect bounds, int selectedCount)
    signal deleteRulerMeasureRequested(point screenPt, int measureId)
    signal simulationDoesNotMeetReqs(string reason)
    signal activeSceneDidChange

    function record(name, args) {
        const call = [name].concat(Array.from(args)).join(" ");
        calls = calls.concat([call]);
        if (sink)
            sink.push(call);
    }

    onRenderItemChanged: record("renderItem", [])
    onActivePhotoTagChanged: record("activePhotoTag=" + activePhotoTag, [])
    onScaleCalibrationModeChanged: record("scaleCalibrationMode=" + scaleCalibrationMode, [])
    onSimulationActiveChanged: record("simulationActive=" + simulationActive, [])
    onMeasuresLayerActiveChanged: record("measuresLayerActive=" + measuresLayerActive, [])

    function viewWillAppear() { record("viewWillAppear", arguments); }
    function viewDidAppear() { record("viewDidAppear", arguments); }
    function viewWillDisappear() { record("viewWillDisappear", arguments); }
    function viewDidDisappear() { record("viewDidDisappear", arguments); }
    function initSceneContent() { record("initSceneContent", arguments); }
    function updateSceneContent() { record("updateSceneContent", arguments); }
    function saveActiveScene() { record("saveActiveScene", arguments); }
    function lightWeigthSave() { record("lightWeigthSave", arguments); }
    function zoomFitToView() { record("zoomFitToView", arguments); }
    function undo() { record("undo", arguments); }
    function redo() { record("redo", arguments); }
    function updateUIOnScreen() { record("updateUIOnScreen", arguments); }
    function setActiveToolByIndex(index) { record("setActiveToolByIndex", arguments); }
    function requestCalibrateScale() { record("requestCalibrateScale", arguments); }
    function applyCalibration(p1, p2, distMM) {
        record("applyCalibration", [p1.x, p1.y, p2.x, p2.y, distMM.toFixed(1)]);
    }
    function applyFaceFeaturesSetup() { record("applyFaceFeaturesSetup", arguments); }
    function showProportionGuideAccept() { record("showProportionGuideAccept", arguments); }
    function setCurrentVariation(index) { record("setCurrentVariation", arguments); }
    function snapshotSelected(index) { record("snapshotSelected", arguments); }
    function deleteSnapshot(index) { record("deleteSnapshot", arguments); }
    function duplicateSnapshot(index) { record("duplicateSnapshot", arguments); }
    function createNewSnapshot() { record("createNewSnapshot", arguments); }
    function renameSnapshot(index, name) { record("renameSnapshot", arguments); }
    function clearSelection() { record("clearSelection", arguments); }
    function acceptContentLayerSetup() { record("acceptContentLayerSetup", arguments); }
    function startContentLayerSetup() { record("startContentLayerSetup", arguments); }
    function toggleEditStrokePoints() { record("toggleEditStrokePoints", arguments); }
    function deleteElement(id) { record("deleteElement", arguments); }
    function setActiveColor(colour) { record("setActiveColor", [colour]); }
    function setLineWeight(width) { record("setLineWeight", arguments); }
    function setLineStyle(style) { record("setLineStyle", arguments); }

    // The simulation panel, its material picker and the legacy teeth.
    property int simulationMode: -1
    property var effects: ({ whitening: 30, highlights: 100, brightness: -20, lipShadowOpacity: 50,
                                  lipShadowSize: 25 })
    property int simulationComponentsSelected: 0
    property bool anyTemplateSimulationComponent: true
    property bool selectedTemplateTexture: true
    property var legacyTeethTasks: []

    signal effectValuesChanged

    function getActiveSimulationMode() { return simulationActive ? simulationMode : -1; }
    function getNumberOfSimulationComponentsSelected() { return simulationComponentsSelected; }
    function hasAnyTemplateSimulationComponent() { return anyTemplateSimulationComponent; }
    function selectedComponentHasTemplateTexture() { return selectedTemplateTexture; }
    function getWhiteningValue() { return effects.whitening; }
    function getHighlightsValue() { return effects.highlights; }
    function getBrightnessValue() { return effects.brightness; }
    function getLipShadowOpacity() { return effects.lipShadowOpacity; }
    function getLipShadowSize() { return effects.lipShadowSize; }
    function hasUnidentifiedLegacyTeeth() { return legacyTeethTasks.length > 0; }
    function getUnidentifierTeethTasks() { return legacyTeethTasks; }
    function beginWhiteningInteraction() { record("beginWhiteningInteraction", arguments); }
    function endWhiteningInteraction() { record("endWhiteningInteraction", arguments); }
    function setWhiteningValue(value) { record("setWhiteningValue", [Math.round(value)]); }
    function setHighlightsValue(value) { record("setHighlightsValue", [Math.round(value)]); }
    function setBrightnessValue(value) { record("setBrightnessValue", [Math.round(value)]); }
    function setSmudgeSize(value) { record("setSmudgeSize", [Math.round(value)]); }
    function setLipShadowOpacity(value) { record("setLipShadowOpacity", [Math.round(value)]); }
    function setLipShadowSize(value) { record("setLipShadowSize", [Math.round(value)]); }
    function setManipLayerActive(active) { record("setManipLayerActive", arguments); }
    function resetWhitening() { record("resetWhitening", arguments); }
    function textureSelected(path) { record("textureSelected", arguments); }

    // Template browser, shape menu and tooth picker.
    property var selectedToothValue: ({})
    signal toothIdentifierRequested(int strokeId, point sceneViewPos, real sceneViewZoom)
    function selectedTooth() { return selectedToothValue; }
    function importTemplateToCurrentSceneRequested(path) { record("importTemplateToCurrentSceneRequested", arguments); }
    function updateTemplatePathForStroke(strokeId, source, applySymmetric) {
        record("updateTemplatePathForStroke", arguments);
    }
    function setToothTagForStroke(strokeId, toothId) { record("setToothTagForStroke", arguments); }
    function ensureToothOrdering() { record("ensureToothOrdering", arguments); }
}
