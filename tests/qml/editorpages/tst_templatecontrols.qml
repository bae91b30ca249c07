import QtQuick
import QtQuick.Controls
import QtTest
import GlimoraTest 1.0
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The design page's smile-template browser over the program's own templates, the shape menu
// of a selected tooth and the tooth picker, against a stand-in controller.
TestCase {
    id: testCase
    name: "TemplateControls"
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
        id: imageComponent
        Image {}
    }

    property var controller

    function makePage() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        controller = page.controller;
        controller.calls = [];
        OpenedUrls.clear();
        return page;
    }

    function openBrowser(page) {
        const button = findChild(page, "templatesButton");
        verify(button.visible && button.enabled);
        mouseClick(button);
        const browser = findChild(page, "templateBrowser");
        tryVerify(() => browser.opened);
        return browser;
    }

    // The names the browser shows, in order, by kind.
    function shownNames(browser, prefix) {
        const names = [];
        const model = browser.templateModel;
        for (let row = 0; row < model.rowCount(); ++row) {
            const name = model.data(model.index(row, 0), 258);
            const delegate = findChild(browser.contentItem, prefix + name);
            if (delegate && delegate.visible)
                names.push(name);
        }
        return names;
    }

    function clickNamed(browser, objectName) {
        const item = findChild(browser.contentItem, objectName);
        verify(item, objectName);
        verify(waitForItemPolished(item));
        mouseClick(item);
    }

    function test_browserNavigation() {
        const page = makePage();
        const browser = openBrowser(page);
        const back = findChild(browser.contentItem, "templateBackButton");
        compare(shownNames(browser, "templateCollection_"), ["Frenalto", "Classic"]);
        verify(!back.visible);

        clickNamed(browser, "templateCollection_Classic");
        compare(shownNames(browser, "templateItem_"),
                ["Oval", "Triangular", "Rectangular", "Square", "Lower", "Occlusal"]);
        verify(back.visible);
        compare(controller.calls, []);

        mouseClick(back);
        compare(shownNames(browser, "templateCollection_"), ["Frenalto", "Classic"]);
        verify(!back.visible);

        // Opened again, the browser starts at the collections.
        clickNamed(browser, "templateCollection_Frenalto");
        browser.close();
        tryVerify(() => !browser.visible);
        mouseClick(findChild(page, "templatesButton"));
        tryVerify(() => browser.opened);
        compare(shownNames(browser, "templateCollection_"), ["Frenalto", "Classic"]);
    }

    function test_templateGoesToTheDesign() {
        const page = makePage();
        const browser = openBrowser(page);
        clickNamed(browser, "templateCollection_Classic");
        clickNamed(browser, "templateItem_Oval");
        compare(controller.calls, ["importTemplateToCurrentSceneRequested qrc:///VirizTemplates/Classic/Oval/template.svg"]);
        tryVerify(() => !browser.visible);
    }

    function test_readOnlyPageOffersNoTemplates() {
        const page = makePage();
        controller.readOnly = true;
        verify(!findChild(page, "templatesButton").enabled);
    }

    // Only the partner's own collection shows the partner's pages.
    function test_partnerButtons_data() {
        return [
            { tag: "collections", collection: "", shown: false },
            { tag: "Classic", collection: "Classic", shown: false },
            { tag: "Frenalto", collection: "Frenalto", shown: true }
        ];
    }

    function test_partnerButtons(data) {
        const page = makePage();
        const browser = openBrowser(page);
        if (data.collection)
            clickNamed(browser, "templateCollection_" + data.collection);
        const buttons = [findChild(browser.contentItem, "partnerButton_0"),
                         findChild(browser.contentItem, "partnerButton_1")];
        for (const button of buttons)
            compare(button.visible, data.shown);
        if (!data.shown)
            return;

        mouseClick(buttons[1]);
        mouseClick(buttons[0]);
        compare(OpenedUrls.urls, [browser.partnerPages[1].url, browser.partnerPages[0].url]);
        for (const url of OpenedUrls.urls)
            verify(url.startsWith("https://"), url);
        verify(browser.opened);
    }

    function selectTooth(page, tooth) {
        controller.selectedToothValue = tooth;
        controller.selectionChanged(Qt.rect(300, 200, 60, 80), tooth.id !== undefined ? 1 : 0);
        return findChild(page, "shapeMenu");
    }

    // The menu offers shapes only for one selected tooth whose number has shapes.
    function test_shapeMenuFollowsTheSelection_data() {
        return [
            { tag: "upper tooth", tooth: { id: 7, number: "21" }, shapes: ["bds_21_A", "bds_21_B", "bds_21_C"] },
            { tag: "lower tooth", tooth: { id: 7, number: "31" }, shapes: [] },
            { tag: "tooth without a number", tooth: { id: 7, number: "" }, shapes: [] },
            { tag: "no tooth", tooth: {}, shapes: [] }
        ];
    }

    function test_shapeMenuFollowsTheSelection(data) {
        const page = makePage();
        const menu = selectTooth(page, data.tooth);
        compare(menu.shapes, data.shapes);
        compare(menu.visible, data.shapes.length > 0);
        for (const shape of data.shapes)
            verify(findChild(menu, "shape_" + shape), shape);
    }

    // The attribute editor, the tooth's shapes and its size stand one below the other, none over
    // another, whether the tooth has shapes or not.
    function test_selectionPanelsStackWithoutOverlap_data() {
        return [
            { tag: "tooth with shapes", tooth: { id: 7, number: "21" }, panels: ["attributeEditor", "shapeMenu", "sizeTile"] },
            { tag: "tooth without shapes", tooth: { id: 7, number: "31" }, panels: ["attributeEditor", "sizeTile"] }
        ];
    }

    function test_selectionPanelsStackWithoutOverlap(data) {
        const page = makePage();
        controller.objectPropertyController.singleObjectSelected = true;
        selectTooth(page, data.tooth);
        const panels = data.panels.map(name => findChild(page, name));
        for (const panel of panels)
            verify(panel.visible, panel.objectName);
        for (let i = 1; i < panels.length; ++i) {
            const above = panels[i - 1].mapToItem(page, 0, 0);
            const below = panels[i].mapToItem(page, 0, 0);
            verify(below.y >= above.y + panels[i - 1].height,
                   panels[i].objectName + " at " + below.y + " overlaps " + panels[i - 1].objectName);
            compare(below.x, above.x);
        }
    }

    // The panels of a selected tooth stay whole on the canvas wherever the tooth is: right of it
    // and level with its top where they fit, left of it at the canvas's right end, and moved no
    // further than to the canvas's edge where the tooth is low, high or partly off the canvas.
    function test_selectionPanelsStayOnTheCanvas_data() {
        return [
            { tag: "in the middle", at: (width, height) => Qt.rect(300, 200, 60, 80), x: "right", y: "level" },
            { tag: "low", at: (width, height) => Qt.rect(300, height - 90, 60, 80), x: "right", y: "bottom" },
            { tag: "below the canvas", at: (width, height) => Qt.rect(300, height + 40, 60, 80), x: "right", y: "bottom" },
            { tag: "above the canvas", at: (width, height) => Qt.rect(300, -120, 60, 80), x: "right", y: "top" },
            { tag: "at the right end", at: (width, height) => Qt.rect(width - 100, 200, 60, 80), x: "left", y: "level" },
            { tag: "low at the right end", at: (width, height) => Qt.rect(width - 100, height - 30, 60, 80), x: "left", y: "bottom" },
            { tag: "left of the canvas", at: (width, height) => Qt.rect(-200, 200, 60, 80), x: "edge", y: "level" }
        ];
    }

    function test_selectionPanelsStayOnTheCanvas(data) {
        const page = makePage();
        const canvas = findChild(page, "canvas");
        controller.objectPropertyController.singleObjectSelected = true;
        controller.selectedToothValue = { id: 7, number: "21" };
        const selection = data.at(canvas.width, canvas.height);
        controller.selectionChanged(selection, 1);

        // The box of the three panels, on the canvas.
        const panels = ["attributeEditor", "shapeMenu", "sizeTile"].map(name => findChild(page, name));
        let box = null;
        for (const panel of panels) {
            verify(panel.visible, panel.objectName);
            const at = panel.mapToItem(canvas, 0, 0);
            const right = at.x + panel.width;
            const bottom = at.y + panel.height;
            box = box ? Qt.rect(Math.min(box.x, at.x), Math.min(box.y, at.y),
                                Math.max(box.x + box.width, right) - Math.min(box.x, at.x),
                                Math.max(box.y + box.height, bottom) - Math.min(box.y, at.y))
                      : Qt.rect(at.x, at.y, panel.width, panel.height);
        }
        const seen = "panels at " + box + " on a canvas of " + canvas.width + " x " + canvas.height;
        verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= canvas.width && box.y + box.height <= canvas.height,
               seen);
        const expectedX = { right: selection.x + selection.width + 8, left: selection.x - 8 - box.width, edge: 0 };
        const expectedY = { level: selection.y, bottom: canvas.height - box.height, top: 0 };
        compare(box.x, expectedX[data.x], seen);
        compare(box.y, expectedY[data.y], seen);
    }

    // Every shape the menu may offer is a file the program carries.
    function test_everyOfferedShapeExists() {
        const page = makePage();
        const menu = findChild(page, "shapeMenu");
        for (const number of menu.shapedTeeth) {
            menu.toothNumber = number;
            for (const shape of menu.shapes) {
                const image = createTemporaryObject(imageComponent, testCase, { source: menu.shapeSource(shape) });
                tryVerify(() => image.status !== Image.Loading);
                compare(image.status, Image.Ready, menu.shapeSource(shape));
            }
        }
    }

    function test_shapeTapAndLongPress_data() {
        return [
            { tag: "tap", longPress: false,
              call: "updateTemplatePathForStroke 7 qrc:/VirizTemplates/SingleTooth/12/bds_12_B.svg" },
            { tag: "long press", longPress: true,
              call: "updateTemplatePathForStroke 7 qrc:/VirizTemplates/SingleTooth/12/bds_12_B.svg true" }
        ];
    }

    function test_shapeTapAndLongPress(data) {
        const page = makePage();
        const menu = selectTooth(page, { id: 7, number: "12" });
        verify(menu.visible);
        const shape = findChild(menu, "shape_bds_12_B");
        verify(waitForItemPolished(shape.parent));
        if (data.longPress) {
            mousePress(shape);
            tryVerify(() => controller.calls.length > 0, 5000);
            mouseRelease(shape);
        } else {
            mouseClick(shape);
        }
        compare(controller.calls, [data.call]);
    }

    // A selected tooth numbered in the picker is offered its shapes at once.
    function test_numberedToothGetsShapes() {
        const page = makePage();
        const menu = selectTooth(page, { id: 7, number: "" });
        verify(!menu.visible);
        controller.toothIdentifierRequested(7, Qt.point(0, 0), 1);
        const picker = page.toothPicker;
        tryVerify(() => picker.opened);
        controller.selectedToothValue = { id: 7, number: "22" };
        mouseClick(findChild(picker.contentItem, "tooth_22"));
        tryVerify(() => !picker.visible);
        verify(menu.visible);
        compare(menu.shapes, ["bds_22_A", "bds_22_B", "bds_22_C"]);
    }

    // Each tooth number of the permanent dentition, once.
    function test_pickerOffersThePermanentTeeth() {
        const page = makePage();
        const picker = page.toothPicker;
        picker.enqueue(3, Qt.point(0, 0), 1);
        picker.open();
        tryVerify(() => picker.opened);
        const offered = [].concat(...picker.toothRows).sort((a, b) => a - b);
        const expected = [];
        for (const quadrant of [1, 2, 3, 4])
            for (let tooth = 1; tooth <= 8; ++tooth)
                expected.push(quadrant * 10 + tooth);
        compare(offered, expected);
        for (const number of expected)
            verify(findChild(picker.contentItem, "tooth_" + number).visible, number);
    }

    // Two requests queue; each pick numbers the shown stroke, and the teeth are restacked once,
    // after the last.
    function test_pickerQueue() {
        const page = makePage();
        const picker = findChild(page, "toothPicker");
        controller.toothIdentifierRequested(5, Qt.point(12.5, -4), 0.5);
        controller.toothIdentifierRequested(6, Qt.point(-30, 8), 0.625);
        tryVerify(() => picker.opened);
        const preview = findChild(picker.contentItem, "toothPreview");
        verify(String(preview.source).startsWith("image://preview/240/160/12.5/-4/0.5/1/"), preview.source);

        mouseClick(findChild(picker.contentItem, "tooth_11"));
        compare(controller.calls, ["setToothTagForStroke 5 11"]);
        verify(picker.opened);
        verify(String(preview.source).startsWith("image://preview/240/160/-30/8/0.625/1/"), preview.source);

        mouseClick(findChild(picker.contentItem, "tooth_21"));
        compare(controller.calls, ["setToothTagForStroke 5 11", "setToothTagForStroke 6 21", "ensureToothOrdering"]);
        tryVerify(() => !picker.visible);
    }

    // Closed without picks, the picker forgets its queue: a later request starts afresh.
    function test_closedPickerForgetsItsQueue() {
        const page = makePage();
        const picker = page.toothPicker;
        picker.enqueue(5, Qt.point(0, 0), 1);
        picker.open();
        tryVerify(() => picker.opened);
        picker.close();
        tryVerify(() => !picker.visible);

        controller.toothIdentifierRequested(9, Qt.point(0, 0), 1);
        tryVerify(() => picker.opened);
        mouseClick(findChild(picker.contentItem, "tooth_48"));
        compare(controller.calls, ["setToothTagForStroke 9 48", "ensureToothOrdering"]);
    }
}
