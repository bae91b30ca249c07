import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VellumItem 1.0
import com.quorvane.viewcontrollers 1.0
import "../Common"
import "../Dialogs"
import "../UIControls"
import "../js/wheelZoom.js" as WheelZoom

// The face setup page: the frontal photo with its midline and face guides, levelled by the
// rotation controls; while the case has no usable landmarks the wizard panel walks the user
// through fitting the face outlines.
Item {
    id: page

    property QtObject controller: GMRotationCalibrationController {
        appController: page.applicationController
    }
    readonly property alias renderItem: canvas
    // The shell's objects; absent where the page runs on its own.
    property var documentController: typeof DocumentController !== "undefined" ? DocumentController : null
    property var applicationController: typeof ApplicationController !== "undefined" ? ApplicationController : null
    property var vellumEngine: typeof VellumEngine !== "undefined" ? VellumEngine : null
    readonly property bool landmarkRequestRunning: documentController ? documentController.isFeatureDetecting
                                                                      : false
    readonly property bool canProceed: !controller.wizardActive && !landmarkRequestRunning
    readonly property var wizardStep: controller.currentWizardStep
    // The canvas gets a moment to settle its first frames before the scene arrives.
    readonly property int sceneSetupDelay: 1000
    readonly property real rotateStep: 0.1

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

    function setUpScene() {
        controller.renderItem = canvas;
        controller.initSceneContent();
        controller.viewDidAppear();
        windowSizeConnection.enabled = true;
    }

    function rotateBy(delta) {
        controller.photoRotation = controller.photoRotation + delta;
    }

    function proceed() {
        if (!canProceed)
            return;
        if (documentController)
            documentController.syncActiveCase();
        accepted();
    }

    focus: true

    StackView.onStatusChanged: {
        if (StackView.status === StackView.Deactivating)
            controller.viewWillDisappear();
    }

    onEditorReady: setupTimer.start()

    Timer {
        id: setupTimer
        objectName: "setupTimer"
        interval: page.sceneSetupDelay
        onTriggered: page.setUpScene()
    }

    Connections {
        id: windowSizeConnection
        target: page.applicationController
        enabled: false
        ignoreUnknownSignals: true
        function onWindowSizeChanged(size) {
            page.controller.windowSizeUpdated(size);
        }
    }

    // The landmarks are in: the photo turns level and the outlines pulse, ending shown, so the user
    // sees them. A case levelled before keeps its own levelling, which the controller has applied:
    // turning it to the landmarks' angle would replace the user's choice on every visit.
    Connections {
        target: page.controller
        function onComputedAngleChanged() {
            if (!page.controller.hasStoredRotation) {
                levelAnimation.to = page.controller.computedAngle;
                levelAnimation.restart();
            }
            outlinePulse.restart();
        }
    }

    Connections {
        target: page.documentController
        ignoreUnknownSignals: true
        function onFaceLandmarksDetectionFailed(photoTag, message) {
            if (photoTag !== 0)
                return;
            errorDialog.userText = message;
            errorDialog.openCentered();
        }
    }

    NumberAnimation {
        id: levelAnimation
        objectName: "levelAnimation"
        target: page.controller
        property: "photoRotation"
        duration: 800
        easing.type: Easing.OutCubic
    }

    SequentialAnimation {
        id: outlinePulse
        objectName: "outlinePulse"
        loops: 2
        NumberAnimation {
            target: page.controller
            property: "featureStrokesOpacity"
            from: 0.9
            to: 0
            duration: 400
        }
        NumberAnimation {
            target: page.controller
            property: "featureStrokesOpacity"
            from: 0
            to: 0.9
            duration: 400
        }
    }

    HeaderBar {
        id: header
        objectName: "headerBar"
        anchors.left: parent.left
        anchors.right: parent.right
        caption: qsTr("Face Setup & Rotation")
        nextButtonEnabled: page.canProceed
        onNextClicked: page.proceed()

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
        anchors.bottom: bottomPanel.top
        vellumEngine: page.vellumEngine

        onRendererInitialized: page.editorReady()

        // The outlines are fitted with the select tool's frame, and the photo is zoomed, here.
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
            anchors.top: parent.top
            anchors.margins: 8
            flow: Grid.TopToBottom
            renderItem: canvas
            controller: page.controller
        }
    }

    BottomPanelBase {
        id: bottomPanel
        objectName: "bottomPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 96
        // The panel is light: its buttons and labels take dark text.
        Material.theme: Material.Light
        Material.foreground: "#303030"

        Row {
            objectName: "rotationPanel"
            anchors.centerIn: parent
            spacing: 12
            visible: !page.controller.wizardActive

            Button {
                objectName: "rotateLeftButton"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "\u21BA"
                onClicked: page.rotateBy(-page.rotateStep)
            }

            GMSlider {
                objectName: "rotationSlider"
                anchors.verticalCenter: parent.verticalCenter
                orientation: Qt.Horizontal
                width: 360
                from: -80
                to: 80
                value: page.controller.photoRotation
                onMoved: page.controller.setPhotoAngle(value)
            }

            Button {
                objectName: "rotateRightButton"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "\u21BB"
                onClicked: page.rotateBy(page.rotateStep)
            }

            Label {
                objectName: "rotationLabel"
                anchors.verticalCenter: parent.verticalCenter
                color: "#303030"
                text: qsTr("%1°").arg(page.controller.photoRotation.toFixed(1))
            }
        }

        Row {
            objectName: "wizardPanel"
            anchors.centerIn: parent
            spacing: 16
            visible: page.controller.wizardActive

            Label {
                objectName: "wizardText"
                anchors.verticalCenter: parent.verticalCenter
                color: "#303030"
                font.pixelSize: 16
                text: page.wizardStep.text !== undefined ? page.wizardStep.text : ""
            }

            Button {
                objectName: "skipStepButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.wizardStep.canSkip === true
                flat: true
                text: qsTr("Skip")
                onClicked: page.controller.skipWizardStep()
            }

            Button {
                objectName: "acceptStepButton"
                anchors.verticalCenter: parent.verticalCenter
                highlighted: true
                text: qsTr("Accept")
                onClicked: page.controller.requestNextWizardStep()
            }
        }
    }

    ErrorDialog {
        id: errorDialog
        objectName: "errorDialog"
        destroyOnClose: false
        userTitle: qsTr("Face Landmarks Not Found")
    }
}
