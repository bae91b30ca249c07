import QtQuick
import QtQuick.Controls
import QtTest
import Qt.labs.platform as Platform
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The export page against a stand-in controller: what it calls, when, and what it offers for
// the layout chosen.
TestCase {
    id: testCase
    name: "ExportPage"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: pageComponent
        ExportPage {
            width: 1280
            height: 800
            controller: StubExportController {}
        }
    }

    property var controller

    function makePage() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        controller = page.controller;
        controller.calls = [];
        return page;
    }

    // The calls of the stand-in other than the geometry updates, which follow every resize.
    function actions() {
        return controller.calls.filter(call => call !== "updatePanelGeometry");
    }

    function texts(combo) {
        const result = [];
        for (let i = 0; i < combo.count; ++i)
            result.push(combo.textAt(i));
        return result;
    }

    function test_loadsWithoutWarnings() {
        failOnWarning(/.*/);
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

    // Once the canvas can draw, the controller takes it, sets the scene up, appears and shows
    // one panel.
    function test_rendererReadyStartsTheController() {
        const page = makePage();
        page.renderItem.rendererInitialized();
        compare(actions(), ["renderItem", "initSceneContent", "viewDidAppear", "setLayoutSingle"]);
        compare(controller.renderItem, page.renderItem);
    }

    function test_layouts_data() {
        return [
            { tag: "single", index: 0, call: "setLayoutSingle", ratio: "3:2",
              ratios: ["Square", "3:2", "4:3", "16:9"] },
            { tag: "horizontal", index: 1, call: "setLayoutHSplit", ratio: "16:9",
              ratios: ["Square", "3:2", "4:3", "16:9"] },
            { tag: "vertical", index: 2, call: "setLayoutVSplit", ratio: "9:16",
              ratios: ["Square", "2:3", "3:4", "9:16"] },
        ];
    }

    // A layout button switches the controller; once the layout has changed the page settles
    // on the last ratio for a split and 3:2 for one panel, and places the panels again.
    function test_layouts(data) {
        const page = makePage();
        const ratio = findChild(page, "ratioSelector");
        page.ratioIndex = 0;
        mouseClick(findChild(page, "layoutButton" + data.index));
        compare(actions(), [data.call]);
        compare(texts(ratio), data.ratios);
        controller.calls = [];
        controller.layoutChanged();
        const timer = findChild(page, "layoutSettleTimer");
        compare(timer.interval, 300);
        verify(timer.running);
        tryCompare(ratio, "currentText", data.ratio);
        verify(controller.calls.indexOf("updatePanelGeometry") >= 0);
    }

    function test_ratioFollowsTheNextLayout_data() {
        return [
            { tag: "side by side, then stacked", first: 1, second: 2, ratio: "9:16", size: "1080x1920" },
            { tag: "stacked, then side by side", first: 2, second: 1, ratio: "16:9", size: "1920x1080" },
            { tag: "side by side, then one panel", first: 1, second: 0, ratio: "3:2", size: "1920x1280" },
        ];
    }

    // From one split to another the ratio box keeps naming the ratio in use, not the first row
    // of the new list, and the size box the size that will be written.
    function test_ratioFollowsTheNextLayout(data) {
        const page = makePage();
        const ratio = findChild(page, "ratioSelector");
        const size = findChild(page, "sizeSelector");
        for (const layout of [data.first, data.second]) {
            mouseClick(findChild(page, "layoutButton" + layout));
            controller.layoutChanged();
            tryVerify(() => !findChild(page, "layoutSettleTimer").running);
        }
        compare(ratio.displayText, data.ratio);
        compare(size.displayText, data.size);
        compare(page.exportSize, Qt.size(Number(data.size.split("x")[0]), Number(data.size.split("x")[1])));
    }

    function test_sizes_data() {
        return [
            { tag: "one panel, 3:2", layout: 0, ratio: 1, sizes: ["1920x1280", "1536x1024", "960x640", "576x384"] },
            { tag: "square", layout: 0, ratio: 0, sizes: ["2000x2000", "1000x1000", "500x500", "300x300"] },
            { tag: "side by side, 16:9", layout: 1, ratio: 3, sizes: ["1920x1080", "1536x864", "960x540", "576x324"] },
            { tag: "stacked, 9:16", layout: 2, ratio: 3, sizes: ["1080x1920", "864x1536", "540x960", "324x576"] },
        ];
    }

    function test_sizes(data) {
        const page = makePage();
        page.layoutIndex = data.layout;
        page.ratioIndex = data.ratio;
        compare(texts(findChild(page, "sizeSelector")), data.sizes);
    }

    // "Save..." hands the format and size to the controller, asks where to starting in the last
    // folder with the suggested name, and exports there with the chosen effects.
    function test_saveExports_data() {
        return [
            { tag: "PNG in black and white", format: 1, bw: true, filter: "PNG files (*.png)", effects: "[\"B&W\"]" },
            { tag: "JPG in colour", format: 0, bw: false, filter: "JPEG files (*.jpg)", effects: "[]" },
        ];
    }

    function test_saveExports(data) {
        const page = makePage();
        page.formatIndex = data.format;
        page.sizeIndex = 1;
        if (data.bw)
            mouseClick(findChild(page, "bwSwitch"));
        compare(page.blackAndWhite, data.bw);
        // Nothing stored yet: the dialog starts in the home folder, so Save works at once.
        findChild(page, "exportSettings").lastExportFolder = "";
        mouseClick(findChild(page, "saveButton"));
        const dialog = findChild(page, "saveDialog");
        tryCompare(dialog, "visible", true);
        // Dark as the page's other dialogs.
        verify(!dialog.light);
        compare(findChild(dialog, "folderField").text,
                Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation).toString()
                    .replace(/^file:\/\//, ""));
        verify(findChild(dialog, "confirmSaveButton").enabled);
        compare(controller.format, page.formats[data.format]);
        compare(controller.exportSize, Qt.size(1536, 1024));
        compare(findChild(dialog, "fileNameField").text, "GMR - Ann ");
        compare(findChild(dialog, "filterLabel").text, data.filter);
        findChild(dialog, "folderField").text = "/tmp/exports";
        findChild(dialog, "fileNameField").text = "out";
        mouseClick(findChild(dialog, "confirmSaveButton"));
        compare(actions(), ["performExport " + page.formats[data.format] + " 1536x1024 file:///tmp/exports/out "
                            + data.effects]);
        compare(controller.destPath, "file:///tmp/exports/out");

        // The next save starts where this one went.
        tryCompare(dialog, "visible", false);
        mouseClick(findChild(page, "saveButton"));
        tryCompare(dialog, "visible", true);
        compare(findChild(dialog, "folderField").text, "/tmp/exports");
        dialog.close();
    }

    // The folder shows as its path, from the stored file URL of the last export, escaped as this
    // release stores it or unescaped as earlier ones did.
    function test_folderShowsAsItsPath_data() {
        return [
            { tag: "stored", stored: "file:///tmp/my%20exports%20%232", shown: "/tmp/my exports #2" },
            { tag: "stored unescaped", stored: "file:///tmp/old exports", shown: "/tmp/old exports" },
            { tag: "percent escaping nothing", stored: "file:///tmp/100%", shown: "/tmp/100%" },
            { tag: "escaped letters", stored: "file:///tmp/%C3%A9t%C3%A9", shown: "/tmp/été" }
        ];
    }

    function test_folderShowsAsItsPath(data) {
        const page = makePage();
        findChild(page, "exportSettings").lastExportFolder = data.stored;
        mouseClick(findChild(page, "saveButton"));
        const dialog = findChild(page, "saveDialog");
        tryCompare(dialog, "visible", true);
        compare(findChild(dialog, "folderField").text, data.shown);
        dialog.close();
    }

    // The folder typed or kept is a path, or a file URL pasted: the controller gets the file's
    // URL, and the next save starts in the same folder.
    function test_chosenFileReachesTheController_data() {
        return [
            { tag: "plain path", folder: "/tmp/exports", name: "out", destPath: "file:///tmp/exports/out",
              next: "/tmp/exports" },
            { tag: "characters a URL escapes", folder: "/tmp/my exports #2", name: "smile 100%",
              destPath: "file:///tmp/my%20exports%20%232/smile%20100%25", next: "/tmp/my exports #2" },
            { tag: "trailing slash", folder: "/tmp/exports/", name: "out", destPath: "file:///tmp/exports/out",
              next: "/tmp/exports" },
            { tag: "pasted URL", folder: "file:///tmp/exports", name: "out", destPath: "file:///tmp/exports/out",
              next: "/tmp/exports" }
        ];
    }

    function test_chosenFileReachesTheController(data) {
        const page = makePage();
        mouseClick(findChild(page, "saveButton"));
        const dialog = findChild(page, "saveDialog");
        tryCompare(dialog, "visible", true);
        findChild(dialog, "folderField").text = data.folder;
        findChild(dialog, "fileNameField").text = data.name;
        mouseClick(findChild(dialog, "confirmSaveButton"));
        compare(controller.destPath, data.destPath);
        tryCompare(dialog, "visible", false);

        mouseClick(findChild(page, "saveButton"));
        tryCompare(dialog, "visible", true);
        compare(findChild(dialog, "folderField").text, data.next);
        dialog.close();
    }

    function test_errorDialogs_data() {
        return [
            { tag: "space", signalName: "exportErrorLessThan50MBAvailable", dialog: "spaceErrorDialog",
              title: "Insufficient Space" },
            { tag: "writing", signalName: "exportErrorFileNotWritable", dialog: "writeErrorDialog",
              title: "Error Writing File" },
        ];
    }

    function test_errorDialogs(data) {
        const page = makePage();
        const dialog = findChild(page, data.dialog);
        verify(!dialog.visible);
        controller[data.signalName]();
        tryCompare(dialog, "visible", true);
        compare(dialog.userTitle, data.title);
        dialog.close();
    }

    // With one variation there is nothing to pick; with more, one picker per shown panel.
    function test_variationPickers() {
        const page = makePage();
        const first = findChild(page, "variationPicker0");
        const second = findChild(page, "variationPicker1");
        verify(!first.parent.visible);
        controller.snapshotListModel.append({ name: "unnamed design" });
        verify(first.visible);
        verify(!second.visible);
        // Both panels start on the first variation, and their pickers say so.
        compare(first.displayText, "1");
        page.chooseLayout(1);
        verify(second.visible);
        compare(second.displayText, "1");
        controller.calls = [];
        second.activated(1);
        compare(actions(), ["setCurrentVariation 1 1"]);
    }

    // The designs all bear the name a new one gets: each picker numbers them as the design page
    // does, follows the list as it grows and shrinks, and numbers the one its panel shows, or
    // says that it shows none.
    function test_pickersNumberWhatThePanelsShow() {
        const page = makePage();
        controller.snapshotListModel.append({ name: "unnamed design" });
        controller.snapshotListModel.append({ name: "unnamed design" });
        page.chooseLayout(1);
        const first = findChild(page, "variationPicker0");
        const second = findChild(page, "variationPicker1");
        compare(texts(first), ["1", "2", "3"]);
        compare(texts(second), ["1", "2", "3"]);
        controller.panelVariations = [2, 0];
        compare(first.displayText, "3");
        compare(second.displayText, "1");
        controller.snapshotListModel.remove(2);
        compare(texts(first), ["1", "2"]);
        compare(first.displayText, "No design");
        controller.panelVariations = [1, -1];
        compare(first.displayText, "2");
        compare(second.displayText, "No design");
    }
}
