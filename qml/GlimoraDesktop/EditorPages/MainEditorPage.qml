import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VellumItem 1.0
import com.quorvane.models 1.0
import com.quorvane.viewcontrollers 1.0
import "../Common"
import "../Dialogs"
import "../UIControls"
import "../js/wheelZoom.js" as WheelZoom

// The design page: the active case's variation on the canvas with the tool and action bars,
// the variations, the appearance controls, the scale caliper, the photo strip and the zoom and
// undo controls, driven through the design controller.
Item {
    id: page

    property QtObject controller: GMDesignController {
        appController: page.applicationController
    }
    readonly property alias renderItem: canvas
    property var menuBar
    // The shell's objects; absent where the page runs on its own.
    property var documentController: typeof DocumentController !== "undefined" ? DocumentController : null
    property var applicationController: typeof ApplicationController !== "undefined" ? ApplicationController : null
    property var vellumEngine: typeof VellumEngine !== "undefined" ? VellumEngine : null
    readonly property var activeCase: documentController ? documentController.activeCase : null
    readonly property bool readOnly: controller.readOnly
    readonly property bool modalOpen: errorDialog.visible || addDialog.visible || deleteDialog.visible
                                      || renameDialog.visible
    readonly property int autoSaveInterval: 5000
    readonly property int proportionGuideAcceptDelay: 3200
    readonly property alias templateBrowser: templateBrowser
    readonly property alias toothShapeMenu: toothShapeMenu
    readonly property alias toothPicker: toothPicker
    // Where teeth without numbers are sent to be identified.
    property var toothPickerItem: toothPicker
    property point caliperSceneP1
    property point caliperSceneP2

    signal accepted
    signal rejected
    // The header's Back: the shell goes to the step before this one.
    signal backRequested
    // The canvas has its tools: the controller may take it.
    signal editorReady

    function zoomIn() {
        canvas.zoomRelative(0.993, true);
    }

    function zoomOut() {
        canvas.zoomRelative(1.007, true);
    }

    function zoomFitToView() {
        controller.zoomFitToView();
    }

    function restartAutoSave() {
        if (autoSaveTimer.running)
            autoSaveTimer.restart();
    }

    function autoSave() {
        if (modalOpen || controller.isLayerSetupActive || canvasInput.pressed)
            return;
        controller.lightWeigthSave();
    }

    function chooseTool(index) {
        controller.setActiveToolByIndex(index);
        controller.simulationActive = index === 4;
        if (index === 3) {
            const calibrated = activeCase ? activeCase.scaleCalibrationSet : false;
            if (!calibrated)
                controller.requestCalibrateScale();
            controller.measuresLayerActive = calibrated;
        } else {
            controller.scaleCalibrationMode = false;
        }
    }

    function currentVariationIndex() {
        return activeCase ? activeCase.currentVariationIndex : 0;
    }

    // The page switches away from a deleted variation before deleting it; the first one is
    // deleted first and its successor shown.
    function deleteCurrentVariation() {
        const index = currentVariationIndex();
        if (index > 0) {
            controller.snapshotSelected(index - 1);
            controller.deleteSnapshot(index);
        } else {
            controller.deleteSnapshot(0);
            controller.snapshotSelected(0);
        }
    }

    // The caliper's end points are kept in scene coordinates, and the length controls are laid
    // onto the canvas from them, so that they stay beside the ruler as the view pans and zooms.
    function placeCaliperControls() {
        caliper.p1 = canvas.mapSceneToItem(caliperSceneP1);
        caliper.p2 = canvas.mapSceneToItem(caliperSceneP2);
        caliper.update();
    }

    // A calibration starts where the caliper stands, with the length stored with the case.
    function startCalibration() {
        caliper.scaleDistanceMM = controller.scaleDistanceMM;
        caliperSceneP1 = controller.scaleP1;
        caliperSceneP2 = controller.scaleP2;
        placeCaliperControls();
    }

    function acceptCalibration() {
        controller.applyCalibration(caliperSceneP1, caliperSceneP2, caliper.scaleDistanceMM);
        controller.objectPropertyController.refreshCalibrationScale();
        controller.scaleCalibrationMode = false;
    }

    function syncReadOnly() {
        if (activeCase)
            controller.readOnly = activeCase.readOnly;
    }

    focus: true

    StackView.onStatusChanged: {
        if (StackView.status === StackView.Activating)
            controller.viewWillAppear();
        else if (StackView.status === StackView.Deactivating)
            controller.viewWillDisappear();
        else if (StackView.status === StackView.Inactive)
            controller.viewDidDisappear();
    }

    onEditorReady: {
        controller.renderItem = canvas;
        controller.initSceneContent();
        controller.viewDidAppear();
        const properties = controller.objectPropertyController;
        if (properties) {
            properties.editorWindow = applicationController;
            properties.renderItem = canvas;
        }
        autoSaveTimer.start();
    }

    onActiveCaseChanged: syncReadOnly()

    Component.onDestruction: {
        autoSaveTimer.stop();
        if (StackView.view && StackView.view.currentItem === page)
            controller.saveActiveScene();
    }

    Keys.onPressed: event => {
        if ((event.key >= Qt.Key_0 && event.key <= Qt.Key_9) || event.key === Qt.Key_QuoteLeft)
            restartAutoSave();
        if (event.key === Qt.Key_Backspace && tools.getActiveToolIndex() === 0) {
            actions.invokeContextAction(2);
            event.accepted = true;
        }
    }

    Timer {
        id: autoSaveTimer
        objectName: "autoSaveTimer"
        interval: page.autoSaveInterval
        repeat: true
        onTriggered: page.autoSave()
    }

    Timer {
        id: proportionGuideTimer
        objectName: "proportionGuideTimer"
        interval: page.proportionGuideAcceptDelay
        onTriggered: page.controller.showProportionGuideAccept()
    }

    Connections {
        target: page.controller
        function onNewSceneCreated() {
            autoAssist.restart();
            page.controller.applyFaceFeaturesSetup();
            proportionGuideTimer.restart();
        }
        function onRequestScaleCalibration() {
            page.controller.scaleCalibrationMode = true;
        }
        function onScaleCalibrationModeChanged() {
            if (page.controller.scaleCalibrationMode)
                page.startCalibration();
        }
        function onCaliperMoved(p1, p2) {
            page.caliperSceneP1 = p1;
            page.caliperSceneP2 = p2;
            page.placeCaliperControls();
        }
        function onSelectionChanged(bounds, selectedCount) {
            selectionPanels.place(bounds, selectedCount);
        }
        function onSceneSelectedBoundsUpdated(bounds, selectedCount) {
            selectionPanels.place(bounds, selectedCount);
        }
        function onDeleteRulerMeasureRequested(screenPt, measureId) {
            rulerPopover.measureId = measureId;
            rulerPopover.x = screenPt.x;
            rulerPopover.y = screenPt.y;
            rulerPopover.open();
        }
        function onSimulationDoesNotMeetReqs(reason) {
            page.controller.simulationActive = false;
            errorDialog.userText = reason;
            errorDialog.openCentered();
        }
        function onActiveSceneDidChange() {
            page.syncReadOnly();
        }
    }

    Connections {
        target: page.documentController
        function onActiveCaseChanged() {
            if (page.controller.renderItem)
                page.controller.updateSceneContent();
        }
    }

    Connections {
        target: page.activeCase
        function onIsReadOnlyChanged() {
            page.syncReadOnly();
        }
    }

    HeaderBar {
        id: header
        objectName: "headerBar"
        anchors.left: parent.left
        anchors.right: parent.right
        caption: qsTr("Design")
        onNextClicked: page.accepted()

        extraContent: Row {
            spacing: 16

            Button {
                objectName: "backButton"
                flat: true
                text: qsTr("Back")
                onClicked: page.backRequested()
            }

            GMUndoRedo {
                objectName: "undoRedo"
                anchors.verticalCenter: parent.verticalCenter
                controller: page.controller
                undoEnabled: page.controller.canUndo
                redoEnabled: page.controller.canRedo
            }
        }
    }

    Rectangle {
        id: toolColumn
        anchors.left: parent.left
        anchors.top: header.bottom
        anchors.bottom: bottomPanel.top
        width: 76
        color: Material.background

        DesignToolBar {
            id: toolBar
            objectName: "toolBar"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 12
            enabled: !page.readOnly
            controller: page.controller
            toolModel: tools
            calibrated: page.activeCase ? page.activeCase.scaleCalibrationSet : false
            onToolChosen: index => page.chooseTool(index)
        }
    }

    VellumItem {
        id: canvas
        objectName: "canvas"
        anchors.left: toolColumn.right
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: bottomPanel.top
        vellumEngine: page.vellumEngine

        onRendererInitialized: {
            tools.setToolManager(canvas);
            actions.setToolManager(canvas);
            toolBar.syncWithModel();
            page.editorReady();
        }
        onZoomChanged: {
            page.controller.updateUIOnScreen();
            if (page.controller.scaleCalibrationMode)
                page.placeCaliperControls();
        }
        onGeometryWasChanged: {
            if (page.controller.scaleCalibrationMode)
                page.placeCaliperControls();
        }

        ToolSelectorModel {
            id: tools
            objectName: "toolModel"
        }

        ContextActionModel {
            id: actions
            objectName: "actionModel"
        }

        MouseArea {
            id: canvasInput
            objectName: "canvasInput"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: mouse => {
                page.forceActiveFocus();
                page.restartAutoSave();
                canvas.onPressed(mouse.x, mouse.y, mouse.button);
            }
            onPositionChanged: mouse => {
                page.restartAutoSave();
                canvas.onPositionChanged(mouse.x, mouse.y, mouse.buttons);
            }
            onReleased: mouse => canvas.onReleased(mouse.x, mouse.y, mouse.button)
            onPressAndHold: mouse => canvas.onPressAndHold(mouse.x, mouse.y)
            onWheel: wheel => canvas.zoomRelative(WheelZoom.factor(wheel.angleDelta), true)
        }

        // Shows that the guides move onto the face on their own.
        Rectangle {
            id: autoAssistBadge
            objectName: "autoAssist"
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.topMargin: 12
            width: autoAssistLabel.implicitWidth + 24
            height: 32
            radius: 16
            color: Material.accent
            opacity: 0

            Label {
                id: autoAssistLabel
                anchors.centerIn: parent
                text: qsTr("Auto-assist")
                color: "#393939"
            }

            SequentialAnimation {
                id: autoAssist
                NumberAnimation { target: autoAssistBadge; property: "opacity"; to: 1; duration: 300 }
                PauseAnimation { duration: page.proportionGuideAcceptDelay - 600 }
                NumberAnimation { target: autoAssistBadge; property: "opacity"; to: 0; duration: 300 }
            }
        }

        AppearanceControls {
            objectName: "appearanceControls"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 12
            visible: !page.readOnly && !page.controller.isLayerSetupActive
            controller: page.controller
        }

        // The actions stand over the photo: a dark ground keeps their pictures readable.
        Rectangle {
            anchors.fill: contextActionBar
            anchors.margins: -4
            visible: contextActionBar.visible
            radius: 12
            color: Material.background
            opacity: 0.85
        }

        ContextActionBar {
            id: contextActionBar
            objectName: "contextActions"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.rightMargin: 12
            visible: actions.count > 0 && !page.readOnly && !page.controller.interactionLocked
                     && !page.controller.isLayerSetupActive
            actionModel: actions
            onActionInvoked: index => actions.invokeContextAction(index)
        }

        // Beside the selection, one below the other: points editing of the selected strokes, the
        // shapes of a selected tooth and the size of the one selected object. They stand right of
        // the selection and level with its top, left of it where the canvas ends on the right,
        // and are moved as little as keeps them whole on the canvas.
        Item {
            id: selectionPanels
            objectName: "selectionPanels"

            readonly property int gap: 8
            property rect selection

            function place(bounds, selectedCount) {
                selection = bounds;
                visible = selectedCount > 0 && !page.readOnly;
            }

            visible: false
            width: Math.max(attributeEditor.width, toothShapeMenu.visible ? toothShapeMenu.width : 0,
                            sizeTile.visible ? sizeTile.width : 0)
            height: sizeTile.visible ? sizeTile.y + sizeTile.height
                                     : toothShapeMenu.visible ? toothShapeMenu.y + toothShapeMenu.height
                                                              : attributeEditor.height
            x: {
                const right = selection.x + selection.width + gap;
                const left = selection.x - gap - width;
                const side = right + width <= parent.width || left < 0 ? right : left;
                return Math.max(0, Math.min(side, parent.width - width));
            }
            y: Math.max(0, Math.min(selection.y, parent.height - height))

            Rectangle {
                id: attributeEditor
                objectName: "attributeEditor"
                width: customizeButton.implicitWidth + 16
                height: customizeButton.implicitHeight + 16
                radius: 6
                color: Material.background

                Button {
                    id: customizeButton
                    objectName: "customizeButton"
                    anchors.centerIn: parent
                    flat: true
                    text: qsTr("Customize")
                    onClicked: page.controller.toggleEditStrokePoints()
                }
            }

            ToothShapeMenu {
                id: toothShapeMenu
                objectName: "shapeMenu"
                anchors.top: attributeEditor.bottom
                anchors.topMargin: 6
                visible: hasShapes
                controller: page.controller
            }

            SizeTile {
                id: sizeTile
                objectName: "sizeTile"
                anchors.top: toothShapeMenu.visible ? toothShapeMenu.bottom : attributeEditor.bottom
                anchors.topMargin: toothShapeMenu.visible ? 6 : 8
                sizes: page.controller.objectPropertyController
            }
        }

        CaliperControls {
            id: caliper
            objectName: "caliper"
            anchors.fill: parent
            visible: page.controller.scaleCalibrationMode
            onAccepted: page.acceptCalibration()
        }

        OnscreenZoomPanel {
            objectName: "zoomPanel"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 12
            renderItem: canvas
        }
    }

    Rectangle {
        id: bottomPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 160
        color: Material.background

        VariationBar {
            id: variationBar
            objectName: "variationBar"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 8
            variations: page.controller.snapshotListModel
            currentIndex: page.activeCase ? page.activeCase.currentVariationIndex : -1
            readOnly: page.readOnly
            onVariationChosen: index => page.controller.setCurrentVariation(index)
            onAddRequested: addDialog.open()
            onDeleteRequested: deleteDialog.open()
            onRenameRequested: {
                nameField.text = variationBar.nameOf(variationBar.currentIndex);
                nameField.selectAll();
                renameDialog.open();
            }
        }

        ZoomButtons {
            objectName: "zoomButtons"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            flow: Grid.LeftToRight
            renderItem: canvas
            controller: page.controller
        }

        PhotoStrip {
            objectName: "photoStrip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            height: 96
            controller: page.controller
            model: page.activeCase ? page.activeCase.photosModel : null
        }
    }

    // The page's dialogs are the program's modal dialogs, dark as the page: a dimmed page
    // around them rather than the light veil of a plain dark dialog.
    GMModalDialog {
        id: addDialog
        objectName: "addDialog"
        anchors.centerIn: parent
        destroyOnClose: false
        bgColor: Material.background
        title: qsTr("New design")
        implicitWidth: addChoices.implicitWidth + leftPadding + rightPadding
        implicitHeight: implicitHeaderHeight + addChoices.implicitHeight + topPadding + bottomPadding

        Row {
            id: addChoices
            spacing: 8

            Button {
                objectName: "copyDesign"
                text: qsTr("Copy of this design")
                onClicked: {
                    page.controller.duplicateSnapshot(page.currentVariationIndex());
                    addDialog.close();
                }
            }

            Button {
                objectName: "newDesign"
                text: qsTr("New design")
                onClicked: {
                    page.controller.clearSelection();
                    page.controller.createNewSnapshot();
                    addDialog.close();
                }
            }
        }
    }

    GMModalDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        anchors.centerIn: parent
        destroyOnClose: false
        bgColor: Material.background
        title: qsTr("Delete this design?")
        implicitWidth: 320
        implicitHeight: implicitHeaderHeight + deleteChoices.implicitHeight + topPadding + bottomPadding
        onAccepted: page.deleteCurrentVariation()

        Row {
            id: deleteChoices
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            GMDialogButton {
                objectName: "cancelDeleteDesign"
                width: 120
                text: qsTr("Cancel")
                onClicked: deleteDialog.reject()
            }

            GMDialogButton {
                objectName: "confirmDeleteDesign"
                width: 120
                bgColor: "#d9534f"
                text: qsTr("Delete")
                onClicked: deleteDialog.accept()
            }
        }
    }

    GMModalDialog {
        id: renameDialog
        objectName: "renameDialog"
        anchors.centerIn: parent
        destroyOnClose: false
        bgColor: Material.background
        title: qsTr("Rename design")
        implicitWidth: 320
        implicitHeight: implicitHeaderHeight + renameContent.implicitHeight + topPadding + bottomPadding
        onAccepted: page.controller.renameSnapshot(page.currentVariationIndex(), nameField.text)

        Column {
            id: renameContent
            width: parent.width
            spacing: 12

            // Opened with the current name, selected, so that typing replaces it.
            TextField {
                id: nameField
                objectName: "nameField"
                width: parent.width
                focus: true
                onAccepted: renameDialog.accept()
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                GMDialogButton {
                    objectName: "cancelRename"
                    width: 120
                    text: qsTr("Cancel")
                    onClicked: renameDialog.reject()
                }

                GMDialogButton {
                    objectName: "confirmRename"
                    width: 120
                    text: qsTr("Rename")
                    onClicked: renameDialog.accept()
                }
            }
        }
    }

    Popup {
        id: rulerPopover
        objectName: "rulerPopover"

        property int measureId: 0

        parent: canvas
        Button {
            objectName: "deleteMeasure"
            text: qsTr("Delete")
            onClicked: {
                page.controller.deleteElement(rulerPopover.measureId);
                rulerPopover.close();
            }
        }
    }

    // Teeth drawn before teeth had numbers are identified in the tooth picker when the
    // simulation starts.
    function identifyLegacyTeeth() {
        if (!toothPickerItem)
            return;
        for (const task of controller.getUnidentifierTeethTasks())
            toothPickerItem.enqueue(task[0], task[1], task[2]);
        toothPickerItem.open();
    }

    // The simulation's controls over the canvas.
    SimulationPanel {
        id: simulationPanel
        objectName: "simulationControls"
        parent: canvas
        anchors.fill: parent
        anchors.margins: 12
        // Beside the tool's actions, which it would otherwise cover.
        anchors.rightMargin: contextActionBar.visible ? contextActionBar.width + 2 * 12 : 12
        visible: page.controller.simulationActive && !page.readOnly
        controller: page.controller
        activeCase: page.activeCase
    }

    // Smile templates, single-tooth shapes and tooth numbers.

    // The shape menu follows the selection: it offers shapes for one selected numbered tooth.
    function refreshSelectedTooth() {
        const tooth = controller.selectedTooth();
        toothShapeMenu.strokeId = tooth.id !== undefined ? tooth.id : -1;
        toothShapeMenu.toothNumber = tooth.number !== undefined ? tooth.number : "";
    }

    Connections {
        target: page.controller
        function onSimulationActiveChanged() {
            if (page.controller.simulationActive && page.controller.hasUnidentifiedLegacyTeeth())
                page.identifyLegacyTeeth();
        }
        function onSelectionChanged(bounds, selectedCount) {
            page.refreshSelectedTooth();
        }
        function onToothIdentifierRequested(strokeId, centre, zoom) {
            toothPicker.enqueue(strokeId, centre, zoom);
            toothPicker.open();
        }
    }

    // In the tool column under the tools: a template starts the teeth the tools then refine.
    Button {
        objectName: "templatesButton"
        parent: toolColumn
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: toolBar.bottom
        anchors.topMargin: 16
        width: 72
        leftPadding: 2
        rightPadding: 2
        enabled: !page.readOnly
        flat: true
        display: AbstractButton.TextUnderIcon
        icon.source: "qrc:/resources/Tool/Templates.png"
        icon.width: 50
        icon.height: 50
        // The picture keeps its own colours.
        icon.color: "transparent"
        font.pixelSize: 12
        font.capitalization: Font.MixedCase
        text: qsTr("Templates")
        onClicked: templateBrowser.open()
    }

    TemplateBrowser {
        id: templateBrowser
        objectName: "templateBrowser"
        parent: canvas
        anchors.centerIn: parent
        controller: page.controller
    }

    ToothPicker {
        id: toothPicker
        objectName: "toothPicker"
        parent: canvas
        anchors.centerIn: parent
        controller: page.controller
        // A selected tooth that was just numbered may now take shapes.
        onClosed: page.refreshSelectedTooth()
    }

    ErrorDialog {
        id: errorDialog
        objectName: "simulationErrorDialog"
        destroyOnClose: false
        userTitle: qsTr("Simulation Not Available")
    }
}
