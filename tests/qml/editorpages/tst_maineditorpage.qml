import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The design page against a stand-in controller and case: what it calls, when, and what it
// shows for the controller's state.
TestCase {
    id: testCase
    name: "MainEditorPage"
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
            documentController: Documents {}
        }
    }

    Component {
        id: photosComponent
        ListModel {
            property bool skipUnsetPhotos: false
            ListElement { tag: 0; previewSource: "" }
            ListElement { tag: 2; previewSource: "" }
            ListElement { tag: 100; previewSource: "" }
        }
    }

    Component {
        id: documentsComponent
        Documents {}
    }

    Component {
        id: stackComponent
        StackView {
            width: 1280
            height: 800
        }
    }

    Component {
        id: otherPageComponent
        Item {}
    }

    property var controller
    property var documents

    // The page owns its stand-ins, so that they outlive it.
    function makePage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {});
        verify(page);
        controller = page.controller;
        documents = page.documentController;
        controller.calls = [];
        return page;
    }

    // The tool and action art comes with the tools; only its absence may be reported here.
    function test_loadsWithoutWarnings() {
        failOnWarning(/^(?!.*Cannot open: qrc:\/resources\/Tool\/).*/);
        makePage();
    }

    function test_headerEndsTheStep_data() {
        return [
            { tag: "next", button: "nextButton", accepted: 1, back: 0 },
            { tag: "back", button: "backButton", accepted: 0, back: 1 },
        ];
    }

    // The header's buttons hand the step back to the shell, which chains the pages.
    function test_headerEndsTheStep(data) {
        const page = makePage();
        const header = findChild(page, "headerBar");
        let accepted = 0;
        let back = 0;
        let rejected = 0;
        page.accepted.connect(() => ++accepted);
        page.backRequested.connect(() => ++back);
        page.rejected.connect(() => ++rejected);
        mouseClick(findChild(header, data.button));
        compare(accepted, data.accepted);
        compare(back, data.back);
        compare(rejected, 0, "neither button skips to the export");
    }

    // Once the canvas can draw, the controller takes it, sets the scene up and appears, and
    // the size editor gets the window and the canvas.
    function test_rendererReadyStartsTheController() {
        const page = makePage({ applicationController: testCase });
        const timer = findChild(page, "autoSaveTimer");
        verify(!timer.running);
        page.renderItem.rendererInitialized();
        compare(controller.calls, ["renderItem", "initSceneContent", "viewDidAppear"]);
        compare(controller.renderItem, page.renderItem);
        compare(controller.objectPropertyController.editorWindow, testCase);
        compare(controller.objectPropertyController.renderItem, page.renderItem);
        verify(timer.running);
        compare(timer.interval, 5000);
        compare(timer.repeat, true);
    }

    function test_stackStatusDrivesTheLifeCycle() {
        const stack = createTemporaryObject(stackComponent, testCase);
        const page = makePage();
        stack.push(page, {}, StackView.Immediate);
        compare(controller.calls, ["viewWillAppear"]);
        stack.push(otherPageComponent, {}, StackView.Immediate);
        compare(controller.calls, ["viewWillAppear", "viewWillDisappear", "viewDidDisappear"]);
    }

    // Destroyed while it is the stack's page on top, the page saves; below another, not.
    function test_destroyedPageSavesWhenOnTop_data() {
        return [
            { tag: "on top", covered: false, calls: ["saveActiveScene"] },
            { tag: "covered", covered: true, calls: [] }
        ];
    }

    function test_destroyedPageSavesWhenOnTop(data) {
        const stack = createTemporaryObject(stackComponent, testCase);
        const page = makePage();
        stack.push(page, {}, StackView.Immediate);
        if (data.covered)
            stack.push(otherPageComponent, {}, StackView.Immediate);
        const calls = [];
        controller.sink = calls;
        let gone = false;
        // Connected after the page's own handler, so it runs after it.
        page.Component.destruction.connect(() => gone = true);
        page.destroy();
        tryVerify(() => gone);
        compare(calls, data.calls);
    }

    function test_autoSaveWaits_data() {
        return [
            { tag: "idle", setup: false, pressed: false, dialog: false, saves: 1 },
            { tag: "during a content-layer setup", setup: true, pressed: false, dialog: false, saves: 0 },
            { tag: "while the mouse is pressed", setup: false, pressed: true, dialog: false, saves: 0 },
            { tag: "while a dialog is open", setup: false, pressed: false, dialog: true, saves: 0 }
        ];
    }

    function test_autoSaveWaits(data) {
        const page = makePage();
        controller.isLayerSetupActive = data.setup;
        const input = findChild(page, "canvasInput");
        if (data.pressed)
            mousePress(input, 400, 300);
        if (data.dialog) {
            findChild(page, "deleteDialog").open();
            tryVerify(() => page.modalOpen);
        }
        findChild(page, "autoSaveTimer").triggered();
        if (data.pressed)
            mouseRelease(input, 400, 300);
        compare(controller.calls.filter(call => call === "lightWeigthSave").length, data.saves);
    }

    function test_toolChoice_data() {
        return [
            { tag: "select", index: 0, calibrated: true,
              calls: ["setActiveToolByIndex 0", "scaleCalibrationMode=false"] },
            { tag: "simulation", index: 4, calibrated: true,
              calls: ["setActiveToolByIndex 4", "simulationActive=true", "scaleCalibrationMode=false"] },
            { tag: "measure, calibrated", index: 3, calibrated: true,
              calls: ["setActiveToolByIndex 3"] },
            { tag: "measure, not calibrated", index: 3, calibrated: false,
              calls: ["setActiveToolByIndex 3", "requestCalibrateScale", "measuresLayerActive=false"] }
        ];
    }

    // Writes that keep a value record nothing: the measures layer starts shown and the
    // calibration mode off, so only the changes appear.
    function test_toolChoice(data) {
        const page = makePage();
        documents.activeCase.scaleCalibrationSet = data.calibrated;
        controller.scaleCalibrationMode = true;
        controller.calls = [];
        compare(findChild(page, "toolLabel3").text, data.calibrated ? "Measure" : "Calibrate");
        verify(waitForItemPolished(findChild(page, "toolBar")));
        mousePress(findChild(page, "toolButton" + data.index));
        compare(controller.calls, data.calls);
    }

    function test_variationButtons() {
        const page = makePage();
        controller.snapshotListModel = ["a", "b"];
        documents.activeCase.currentVariationIndex = 1;
        verify(waitForItemPolished(findChild(page, "variationBar")));
        verify(findChild(page, "variation1").checked);
        verify(!findChild(page, "variation0").checked);
        compare(findChild(page, "variation1").text, "2");
        verify(findChild(page, "addVariation").visible);
        mouseClick(findChild(page, "variation0"));
        compare(controller.calls, ["setCurrentVariation 0"]);

        controller.snapshotListModel = ["a", "b", "c"];
        verify(!findChild(page, "addVariation").visible);
        controller.snapshotListModel = ["a"];
        controller.readOnly = true;
        verify(!findChild(page, "addVariation").visible);
        verify(!findChild(page, "deleteVariation").visible);
        verify(!findChild(page, "renameVariation").visible);
    }

    // The shown variation is left before it is deleted; the first one is deleted first and the
    // new first one shown.
    function test_deleteOrder_data() {
        return [
            { tag: "first", current: 0, calls: ["deleteSnapshot 0", "snapshotSelected 0"] },
            { tag: "second", current: 1, calls: ["snapshotSelected 0", "deleteSnapshot 1"] },
            { tag: "third", current: 2, calls: ["snapshotSelected 1", "deleteSnapshot 2"] }
        ];
    }

    function test_deleteOrder(data) {
        const page = makePage();
        controller.snapshotListModel = ["a", "b", "c"];
        documents.activeCase.currentVariationIndex = data.current;
        verify(waitForItemPolished(findChild(page, "variationBar")));
        mouseClick(findChild(page, "deleteVariation"));
        const dialog = findChild(page, "deleteDialog");
        tryVerify(() => dialog.opened);
        compare(controller.calls, []);
        dialog.accept();
        compare(controller.calls, data.calls);
    }

    function test_addAndRename_data() {
        return [
            { tag: "copy", button: "copyDesign", calls: ["duplicateSnapshot 1"] },
            { tag: "new design", button: "newDesign", calls: ["clearSelection", "createNewSnapshot"] }
        ];
    }

    function test_addAndRename(data) {
        const page = makePage();
        controller.snapshotListModel = ["a", "b"];
        documents.activeCase.currentVariationIndex = 1;
        verify(waitForItemPolished(findChild(page, "variationBar")));
        mouseClick(findChild(page, "addVariation"));
        const dialog = findChild(page, "addDialog");
        tryVerify(() => dialog.opened);
        mouseClick(findChild(page, data.button));
        compare(controller.calls, data.calls);
        tryVerify(() => !dialog.visible);

        // The field opens on the current name, selected, so that typing replaces it and Return
        // renames.
        controller.calls = [];
        mouseClick(findChild(page, "renameVariation"));
        const rename = findChild(page, "renameDialog");
        tryVerify(() => rename.opened);
        const field = findChild(page, "nameField");
        compare(field.text, "b");
        compare(field.selectedText, "b");
        tryVerify(() => field.activeFocus);
        keyClick(Qt.Key_X);
        keyClick(Qt.Key_Return);
        compare(controller.calls, ["renameSnapshot 1 x"]);
        tryVerify(() => !rename.visible);
    }

    // The delete and rename dialogs offer Cancel, which closes them and changes nothing.
    function test_dialogsCancel_data() {
        return [
            { tag: "delete", opener: "deleteVariation", dialog: "deleteDialog", cancel: "cancelDeleteDesign" },
            { tag: "rename", opener: "renameVariation", dialog: "renameDialog", cancel: "cancelRename" }
        ];
    }

    function test_dialogsCancel(data) {
        const page = makePage();
        controller.snapshotListModel = ["a", "b"];
        documents.activeCase.currentVariationIndex = 1;
        verify(waitForItemPolished(findChild(page, "variationBar")));
        mouseClick(findChild(page, data.opener));
        const dialog = findChild(page, data.dialog);
        tryVerify(() => dialog.opened);
        mouseClick(findChild(page, data.cancel));
        tryVerify(() => !dialog.visible);
        compare(controller.calls, []);
    }

    // The rename dialog takes its width from its field, whose underline would otherwise run past
    // the dialog's edge.
    function test_renameFieldInsideItsDialog() {
        const page = makePage();
        controller.snapshotListModel = ["a", "b"];
        verify(waitForItemPolished(findChild(page, "variationBar")));
        mouseClick(findChild(page, "renameVariation"));
        const rename = findChild(page, "renameDialog");
        tryVerify(() => rename.opened);
        const field = findChild(page, "nameField");
        const left = field.mapToItem(rename.background, 0, 0).x;
        verify(left >= 0, left);
        verify(left + field.width <= rename.background.width, left + field.width);
    }

    // A new default variation: the guides move onto the face at once, and the proportion guide
    // offers its accept button when the animation has had its time.
    function test_newSceneRunsTheFaceSetup() {
        const page = makePage();
        const timer = findChild(page, "proportionGuideTimer");
        compare(timer.interval, 3200);
        controller.newSceneCreated();
        compare(controller.calls, ["applyFaceFeaturesSetup"]);
        verify(timer.running);
        timer.triggered();
        compare(controller.calls, ["applyFaceFeaturesSetup", "showProportionGuideAccept"]);
    }

    function test_scaleCalibration_data() {
        return [
            { tag: "as it starts", moved: false, calls: ["applyCalibration -120 40 160 40 12.5"] },
            { tag: "after a move", moved: true, calls: ["applyCalibration -150 20 250 20 12.5"] }
        ];
    }

    // The controls start at the length stored with the case; the accept hands over the
    // caliper's end points in the scene as the controller reports them, not mapped again.
    function test_scaleCalibration(data) {
        const page = makePage();
        const caliper = findChild(page, "caliper");
        verify(!caliper.visible);
        controller.scaleDistanceMM = 12.5;
        controller.scaleP1 = Qt.point(-120, 40);
        controller.scaleP2 = Qt.point(160, 40);
        controller.requestScaleCalibration(Qt.size(800, 600), Qt.point(400, 300), 1);
        compare(controller.scaleCalibrationMode, true);
        verify(caliper.visible);
        compare(caliper.scaleDistanceMM, 12.5);
        compare(findChild(caliper, "lengthLabel").text, "12.5 mm");
        if (data.moved)
            controller.caliperMoved(Qt.point(-150, 20), Qt.point(250, 20));
        controller.calls = [];

        mouseClick(findChild(caliper, "acceptButton"));
        compare(controller.calls, data.calls.concat(["refreshCalibrationScale", "scaleCalibrationMode=false"]));
        verify(!caliper.visible);
    }

    // The "Edit" button sits on the shown photo of a layer above the retracted one, and not
    // during a setup; another photo chosen during a setup accepts the setup first.
    function test_photoStrip_data() {
        return [
            { tag: "frontal shown", active: 0, setup: false, edit: [false, false, false] },
            { tag: "occlusal shown", active: 2, setup: false, edit: [false, true, false] },
            { tag: "user photo shown", active: 100, setup: false, edit: [false, false, true] },
            { tag: "during a setup", active: 2, setup: true, edit: [false, false, false] }
        ];
    }

    function test_photoStrip(data) {
        const page = makePage();
        documents.activeCase.photosModel = createTemporaryObject(photosComponent, testCase);
        controller.activePhotoTag = data.active;
        controller.isLayerSetupActive = data.setup;
        const strip = findChild(page, "photoStrip");
        tryVerify(() => strip.count === 3);
        waitForRendering(strip);
        for (let row = 0; row < 3; ++row)
            compare(findChild(strip.itemAtIndex(row), "editButton").visible, data.edit[row], "row " + row);

        controller.calls = [];
        mouseClick(strip.itemAtIndex(0));
        compare(controller.calls, data.setup ? ["acceptContentLayerSetup", "activePhotoTag=0"]
                                             : (data.active === 0 ? [] : ["activePhotoTag=0"]));
        if (data.edit[1]) {
            controller.activePhotoTag = 2;
            controller.calls = [];
            mouseClick(findChild(strip.itemAtIndex(1), "editButton"));
            compare(controller.calls, ["startContentLayerSetup"]);
        }
    }

    function test_photoStripListsOnlySetPhotos_data() {
        return [
            { tag: "photos given before the page", before: true },
            { tag: "photos given after the page", before: false },
        ];
    }

    // The case information page shows every slot of the same model; the strip shows the set
    // photos only, or an empty slot would offer a blank canvas.
    function test_photoStripListsOnlySetPhotos(data) {
        const photos = createTemporaryObject(photosComponent, testCase);
        const caseDocuments = createTemporaryObject(documentsComponent, testCase);
        if (data.before)
            caseDocuments.activeCase.photosModel = photos;
        makePage({ documentController: caseDocuments });
        if (!data.before) {
            verify(!photos.skipUnsetPhotos);
            caseDocuments.activeCase.photosModel = photos;
        }
        verify(photos.skipUnsetPhotos);
    }

    // The page follows the case's read-only flag, also when the shown scene changes.
    function test_readOnlyFollowsTheCase() {
        const page = makePage();
        documents.activeCase.readOnly = true;
        documents.activeCase.isReadOnlyChanged();
        compare(controller.readOnly, true);
        verify(!findChild(page, "toolBar").enabled);
        verify(!findChild(page, "appearanceControls").visible);
        controller.readOnly = false;
        controller.activeSceneDidChange();
        compare(controller.readOnly, true);
    }

    function test_caseChangeUpdatesTheScene_data() {
        return [
            { tag: "before the canvas is ready", ready: false, calls: [] },
            { tag: "with the canvas", ready: true, calls: ["updateSceneContent"] }
        ];
    }

    function test_caseChangeUpdatesTheScene(data) {
        makePage();
        if (data.ready)
            controller.renderItem = testCase;
        controller.calls = [];
        documents.activeCaseChanged();
        compare(controller.calls, data.calls);
    }

    function test_selectionShowsTheAttributeEditor() {
        const page = makePage();
        const editor = findChild(page, "attributeEditor");
        controller.selectionChanged(Qt.rect(100, 50, 200, 80), 2);
        verify(editor.visible);
        compare(editor.mapToItem(findChild(page, "canvas"), 0, 0), Qt.point(308, 50));
        mouseClick(findChild(editor, "customizeButton"));
        compare(controller.calls, ["toggleEditStrokePoints"]);
        controller.selectionChanged(Qt.rect(0, 0, 0, 0), 0);
        verify(!editor.visible);
    }

    function test_rulerPopoverDeletesTheMeasure() {
        const page = makePage();
        controller.deleteRulerMeasureRequested(Qt.point(300, 240), 42);
        const popover = findChild(page, "rulerPopover");
        tryVerify(() => popover.opened);
        compare(popover.x, 300);
        compare(popover.y, 240);
        mouseClick(findChild(page, "deleteMeasure"));
        compare(controller.calls, ["deleteElement 42"]);
    }

    // The refused simulation is switched off again, so that the page shows it off.
    function test_simulationRefusalShowsTheReason() {
        const page = makePage();
        controller.simulationActive = true;
        controller.calls = [];
        const reason = "No teeth found in the design.  Please create some teeth before activating the Simulation tool.";
        controller.simulationDoesNotMeetReqs(reason);
        compare(controller.calls, ["simulationActive=false"]);
        const dialog = findChild(page, "simulationErrorDialog");
        tryVerify(() => dialog.opened);
        compare(dialog.userTitle, "Simulation Not Available");
        compare(dialog.userText, reason);
    }

    function test_zoomAndUndo() {
        const page = makePage();
        page.zoomFitToView();
        mouseClick(findChild(page, "fitButton"));
        controller.canUndo = true;
        mouseClick(findChild(page, "undoButton"));
        mouseClick(findChild(page, "redoButton"));
        compare(controller.calls, ["zoomFitToView", "zoomFitToView", "undo"]);
        verify(!findChild(findChild(page, "zoomPanel"), "panLeft").parent.parent.enabled);
    }
}
