import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import VellumItem 1.0
import com.quorvane.viewcontrollers 1.0
import "../Common"
import "../Dialogs"
import "../UIControls"
import "../js/wheelZoom.js" as WheelZoom

// The page that lays the retracted photo over the frontal one: a line on two incisal edge
// points of the retracted photo, then on the same points of the frontal photo, with the
// retracted photo faded in by a slider to check the fit.
Item {
    id: page

    property QtObject controller: GMRetractedMatchController {
        appController: page.applicationController
    }
    readonly property alias renderItem: canvas
    // The shell's objects; absent where the page runs on its own.
    property var documentController: typeof DocumentController !== "undefined" ? DocumentController : null
    property var applicationController: typeof ApplicationController !== "undefined" ? ApplicationController : null
    property var vellumEngine: typeof VellumEngine !== "undefined" ? VellumEngine : null
    readonly property bool matching: controller.step === 1
    // Set once the controller has the canvas; the window's size reaches it from then on.
    property bool editorStarted: false
    // The slot of the retracted photo in the case.
    readonly property int retractedPhotoTag: 1

    signal accepted
    signal rejected
    // The header's Back: the shell goes to the step before this one.
    signal backRequested
    // The canvas can draw: the controller may take it.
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

    function reportWindowSize() {
        const window = Window.window;
        if (window)
            controller.windowSizeUpdated(Qt.size(window.width, window.height));
    }

    function syncCase() {
        if (documentController)
            documentController.syncActiveCase();
    }

    // The line on the retracted photo is kept and matched next on the frontal photo.
    function acceptRetractedLine() {
        syncCase();
        controller.saveData();
        controller.step = 1;
    }

    // The shell stores the frontal line when the page goes.
    function acceptMatch() {
        syncCase();
        page.accepted();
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
        editorStarted = true;
        reportWindowSize();
        if (!controller.isPhotoSet(retractedPhotoTag))
            errorDialog.openCentered();
    }

    Connections {
        target: page.Window.window
        enabled: page.editorStarted
        function onWidthChanged() {
            page.reportWindowSize();
        }
        function onHeightChanged() {
            page.reportWindowSize();
        }
    }

    HeaderBar {
        id: header
        objectName: "headerBar"
        anchors.left: parent.left
        anchors.right: parent.right
        caption: qsTr("Viriz & Retracted Matching")
        nextButtonEnabled: page.matching
        onNextClicked: page.acceptMatch()

        extraContent: Button {
            objectName: "backButton"
            flat: true
            text: qsTr("Back")
            onClicked: page.backRequested()
        }
    }

    VellumItem {
        id: canvas
        objectName: "canvas"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        vellumEngine: page.vellumEngine

        onRendererInitialized: page.editorReady()

        MouseArea {
            objectName: "canvasInput"
            anchors.fill: parent
            onPressed: mouse => {
                page.forceActiveFocus();
                canvas.onPressed(mouse.x, mouse.y, mouse.button);
            }
            onPositionChanged: mouse => canvas.onPositionChanged(mouse.x, mouse.y, mouse.buttons)
            onReleased: mouse => canvas.onReleased(mouse.x, mouse.y, mouse.button)
            onWheel: wheel => canvas.zoomRelative(WheelZoom.factor(wheel.angleDelta), true)
        }

        ZoomButtons {
            objectName: "zoomButtons"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.rightMargin: 12
            flow: Grid.TopToBottom
            renderItem: canvas
            controller: page.controller
        }

        BottomPanelBase {
            id: bottomPanel
            objectName: "bottomPanel"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.min(parent.width - 48, 720)
            padding: 16

            RowLayout {
                objectName: "bottomRow"
                anchors.fill: parent
                spacing: 16

                GMDialogButton {
                    objectName: "stepBackButton"
                    visible: page.matching
                    Layout.preferredWidth: 96
                    text: qsTr("Back")
                    onClicked: page.controller.step = 0
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        objectName: "instructionLabel"
                        Layout.fillWidth: true
                        color: "#393939"
                        font.pixelSize: 16
                        wrapMode: Text.WordWrap
                        text: page.matching
                              ? qsTr("2. Position the line at the same two points, and use the slider to check the fit and adjust")
                              : qsTr("1. Position the line at two incisal edge points which are also visible in the natural smiling photo")
                    }

                    GMSlider {
                        id: alphaSlider
                        objectName: "alphaSlider"
                        visible: page.matching
                        Layout.fillWidth: true
                        orientation: Qt.Horizontal
                        from: 0
                        to: 1
                        value: 0
                        onMoved: page.controller.setSecondaryPhotoAlpha(value)
                    }
                }

                GMDialogButton {
                    objectName: "acceptButton"
                    Layout.preferredWidth: 96
                    text: qsTr("Accept")
                    onClicked: page.matching ? page.acceptMatch() : page.acceptRetractedLine()
                }
            }
        }
    }

    // A rebuilt scene shows the retracted photo hidden again: the slider follows.
    Connections {
        target: page.controller
        function onStepChanged() {
            alphaSlider.value = 0;
        }
    }

    ErrorDialog {
        id: errorDialog
        objectName: "missingPhotoDialog"
        destroyOnClose: false
        userTitle: qsTr("Retracted Photo Missing")
        userText: qsTr("Add a retracted photo to the case to match it with the smiling photo.")
    }
}
