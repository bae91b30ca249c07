import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The retracted-photo page against a stand-in controller: what it calls, when, and what it shows
// at each step.
TestCase {
    id: testCase
    name: "RetractedPhotoCalibration"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: pageComponent
        RetractedPhotoCalibration {
            id: page
            width: 1280
            height: 800
            controller: StubMatchController {}
            documentController: page.controller
        }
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

    function makePage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {});
        verify(page);
        controller = page.controller;
        controller.calls = [];
        return page;
    }

    // A page whose canvas is ready and whose bottom panel is laid out for the step, with the
    // calls of its start forgotten.
    function startedPage(step) {
        const page = makePage();
        controller.step = step;
        page.renderItem.rendererInitialized();
        waitForItemPolished(findChild(page, "bottomRow"));
        controller.calls = [];
        return page;
    }

    function test_loadsWithoutWarnings() {
        failOnWarning(/.*/);
        makePage();
    }

    // Once the canvas can draw, the controller takes it, sets the scene up, appears and learns
    // the window's size.
    function test_rendererReadyStartsTheController() {
        const page = makePage();
        page.renderItem.rendererInitialized();
        compare(controller.calls, ["renderItem", "initSceneContent", "viewDidAppear",
                                   "windowSizeUpdated " + page.Window.width + " " + page.Window.height]);
        compare(controller.renderItem, page.renderItem);
    }

    SignalSpy {
        id: windowWidthSpy
        signalName: "widthChanged"
    }

    // The window announces a new size once the platform has applied it.
    function test_windowSizeReachesTheStartedController() {
        const page = makePage();
        const window = page.Window.window;
        const width = window.width;
        windowWidthSpy.target = window;
        windowWidthSpy.clear();
        window.width = width + 10;
        windowWidthSpy.wait();
        compare(controller.calls, []);
        page.renderItem.rendererInitialized();
        controller.calls = [];
        window.width = width;
        windowWidthSpy.wait();
        compare(controller.calls, ["windowSizeUpdated " + width + " " + window.height]);
    }

    function test_stackStatusDrivesTheLifeCycle() {
        const stack = createTemporaryObject(stackComponent, testCase);
        const page = makePage();
        stack.push(page, {}, StackView.Immediate);
        compare(controller.calls, ["viewWillAppear"]);
        stack.push(otherPageComponent, {}, StackView.Immediate);
        compare(controller.calls, ["viewWillAppear", "viewWillDisappear", "viewDidDisappear"]);
    }

    function test_stepShowsItsControls_data() {
        return [
            { tag: "line on the retracted photo", step: 0, matching: false,
              text: "1. Position the line at two incisal edge points which are also visible in the natural smiling photo" },
            { tag: "match on the frontal photo", step: 1, matching: true,
              text: "2. Position the line at the same two points, and use the slider to check the fit and adjust" }
        ];
    }

    function test_stepShowsItsControls(data) {
        const page = startedPage(data.step);
        compare(findChild(page, "instructionLabel").text, data.text);
        compare(findChild(page, "alphaSlider").visible, data.matching);
        compare(findChild(page, "stepBackButton").visible, data.matching);
        compare(findChild(page, "nextButton").enabled, data.matching);
        verify(findChild(page, "acceptButton").visible);
    }

    // The retracted photo's line is stored before the scene of the match replaces it.
    function test_acceptingTheRetractedLine() {
        const page = startedPage(0);
        let accepted = 0;
        page.accepted.connect(() => ++accepted);
        mouseClick(findChild(page, "acceptButton"));
        compare(controller.calls, ["syncActiveCase", "saveData", "step=1"]);
        compare(accepted, 0);
    }

    // Accepting the match leaves the page; the shell stores the frontal line.
    function test_acceptingTheMatchLeaves_data() {
        return [{ tag: "accept button", button: "acceptButton" }, { tag: "header", button: "nextButton" }];
    }

    function test_acceptingTheMatchLeaves(data) {
        const page = startedPage(1);
        let accepted = 0;
        page.accepted.connect(() => ++accepted);
        mouseClick(findChild(page, data.button));
        compare(controller.calls, ["syncActiveCase"]);
        compare(accepted, 1);
    }

    function test_headerNextIsInertBeforeTheMatch() {
        const page = startedPage(0);
        mouseClick(findChild(page, "nextButton"));
        compare(controller.calls, []);
    }

    function test_backButtons() {
        const page = startedPage(1);
        let back = 0;
        page.backRequested.connect(() => ++back);
        mouseClick(findChild(page, "stepBackButton"));
        compare(controller.calls, ["step=0"]);
        compare(back, 0);
        mouseClick(findChild(page, "backButton"));
        compare(back, 1);
    }

    // The slider fades the retracted photo in; a new step shows it hidden again.
    function test_sliderFadesTheRetractedPhoto() {
        const page = startedPage(1);
        const slider = findChild(page, "alphaSlider");
        mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.75, slider.height / 2);
        compare(controller.calls.length, 1);
        const alpha = Number(controller.calls[0].split(" ")[1]);
        verify(controller.calls[0].startsWith("setSecondaryPhotoAlpha"));
        fuzzyCompare(alpha, 0.75, 0.02);
        controller.step = 0;
        controller.step = 1;
        compare(slider.value, 0);
    }

    function test_zoomControls() {
        const page = startedPage(0);
        const zoom = findChild(page, "zoomButtons");
        compare(zoom.flow, Grid.TopToBottom);
        compare(zoom.columns, 1);
        mouseClick(findChild(zoom, "fitButton"));
        page.zoomFitToView();
        compare(controller.calls, ["zoomFitToView", "zoomFitToView"]);
    }

    function test_missingRetractedPhotoIsReported_data() {
        return [{ tag: "photo set", set: true }, { tag: "photo missing", set: false }];
    }

    function test_missingRetractedPhotoIsReported(data) {
        const page = makePage();
        controller.retractedPhotoSet = data.set;
        page.renderItem.rendererInitialized();
        compare(findChild(page, "missingPhotoDialog").visible, !data.set);
    }
}
