import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The face setup page against a stand-in controller and document controller: what it calls,
// when, and what it offers for the controller's state.
TestCase {
    id: testCase
    name: "RotationCalibrationPage"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: pageComponent
        RotationCalibrationPage {
            width: 1280
            height: 800
            controller: StubRotationController {}
            documentController: QtObject {
                property bool isFeatureDetecting: false
                property int syncs: 0
                signal faceLandmarksDetectionFailed(int photoTag, string message)
                function syncActiveCase() { syncs += 1; }
            }
        }
    }

    function makePage() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        return page;
    }

    function child(page, name) {
        const found = findChild(page, name);
        verify(found, name);
        return found;
    }

    function wizardStep(index, canSkip) {
        return {"index": index, "canSkip": canSkip, "type": 0, "text": "Define jaw contour", "points": []};
    }

    function test_editorReadySetsUpTheSceneAfterTheDelay() {
        const page = makePage();
        page.editorReady();
        compare(page.controller.calls, []);
        const timer = child(page, "setupTimer");
        compare(timer.interval, 1000);
        verify(timer.running);
        timer.triggered();
        compare(page.controller.calls, ["initSceneContent", "viewDidAppear"]);
        compare(page.controller.renderItem, page.renderItem);
    }

    function test_nextNeedsTheWizardDoneAndNoLandmarkRequest_data() {
        return [
            {tag: "free", wizard: false, detecting: false, enabled: true},
            {tag: "wizard running", wizard: true, detecting: false, enabled: false},
            {tag: "landmarks requested", wizard: false, detecting: true, enabled: false},
        ];
    }

    function test_nextNeedsTheWizardDoneAndNoLandmarkRequest(data) {
        const page = makePage();
        page.controller.wizardActive = data.wizard;
        page.documentController.isFeatureDetecting = data.detecting;
        const next = child(page, "nextButton");
        compare(next.enabled, data.enabled);
        const accepted = createTemporaryObject(spyComponent, testCase, {target: page, signalName: "accepted"});
        mouseClick(next);
        compare(accepted.count, data.enabled ? 1 : 0);
        compare(page.documentController.syncs, data.enabled ? 1 : 0);
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_rotateButtonsTurnByATenth_data() {
        return [
            {tag: "left", button: "rotateLeftButton", expected: 1.9},
            {tag: "right", button: "rotateRightButton", expected: 2.1},
        ];
    }

    function test_rotateButtonsTurnByATenth(data) {
        const page = makePage();
        page.controller.photoRotation = 2;
        mouseClick(child(page, data.button));
        fuzzyCompare(page.controller.photoRotation, data.expected, 1e-6);
    }

    function test_sliderSpansEightyDegreesEitherWay() {
        const page = makePage();
        const slider = child(page, "rotationSlider");
        waitForItemPolished(child(page, "rotationPanel"));
        compare(slider.from, -80);
        compare(slider.to, 80);
        mouseClick(slider, slider.width - 2, slider.height / 2);
        const last = page.controller.calls[page.controller.calls.length - 1];
        verify(last.startsWith("setPhotoAngle "), last);
        verify(page.controller.photoRotation > 75);
    }

    function test_wizardPanelFollowsTheStep_data() {
        return [
            {tag: "skippable", canSkip: true},
            {tag: "last step", canSkip: false},
        ];
    }

    function test_wizardPanelFollowsTheStep(data) {
        const page = makePage();
        verify(child(page, "rotationPanel").visible);
        verify(!child(page, "wizardPanel").visible);

        page.controller.currentWizardStep = wizardStep(1, data.canSkip);
        page.controller.wizardActive = true;
        verify(!child(page, "rotationPanel").visible);
        verify(child(page, "wizardPanel").visible);
        compare(child(page, "wizardText").text, "Define jaw contour");
        waitForItemPolished(child(page, "wizardPanel"));
        const skip = child(page, "skipStepButton");
        compare(skip.visible, data.canSkip);
        if (data.canSkip) {
            mouseClick(skip);
            compare(page.controller.calls, ["skipWizardStep"]);
        }
        mouseClick(child(page, "acceptStepButton"));
        compare(page.controller.calls[page.controller.calls.length - 1], "requestNextWizardStep");
    }

    function test_landmarksLevelThePhotoAndPulseTheOutlines() {
        const page = makePage();
        page.controller.computedAngle = 3;
        page.controller.computedAngleChanged();
        const level = child(page, "levelAnimation");
        compare(level.duration, 800);
        compare(level.easing.type, Easing.OutCubic);
        verify(child(page, "outlinePulse").running);
        tryCompare(page.controller, "photoRotation", 3, 2000);
        tryVerify(() => !child(page, "outlinePulse").running, 3000);
        // The pulse leaves the outlines shown.
        fuzzyCompare(page.controller.featureStrokesOpacity, 0.9, 1e-6);
    }

    function test_aStoredLevellingOutlastsTheLandmarks() {
        const page = makePage();
        page.controller.photoRotation = -2.4;
        page.controller.hasStoredRotation = true;
        page.controller.computedAngle = 3;
        page.controller.computedAngleChanged();
        verify(child(page, "outlinePulse").running);
        verify(!child(page, "levelAnimation").running);
        tryVerify(() => !child(page, "outlinePulse").running, 3000);
        fuzzyCompare(page.controller.photoRotation, -2.4, 1e-6);
    }

    function test_landmarkFailureOnTheFrontalPhotoIsReported() {
        const page = makePage();
        const dialog = child(page, "errorDialog");
        page.documentController.faceLandmarksDetectionFailed(2, "other photo");
        verify(!dialog.visible);
        page.documentController.faceLandmarksDetectionFailed(0, "No face found");
        tryVerify(() => dialog.visible);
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

    function test_leavingThePageLetsTheControllerGo() {
        const stack = createTemporaryObject(stackComponent, testCase);
        const page = stack.push(pageComponent, {}, StackView.Immediate);
        verify(page);
        stack.push(otherPageComponent, {}, StackView.Immediate);
        compare(page.controller.calls, ["viewWillDisappear"]);
    }

    function test_zoomButtonsStandTopToBottom() {
        const page = makePage();
        compare(child(page, "zoomButtons").flow, Grid.TopToBottom);
    }
}
