import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/Gallery"

// The case information page against a stand-in document controller and a real photo model:
// which cells offer what, which files it imports, what it refuses for sample cases, where its
// dialogs start, and what it asks of the controller.
TestCase {
    id: testCase
    name: "GalleryDetailsPage"
    when: windowShown
    visible: true
    width: 1000
    height: 800

    readonly property string sampleText: "Cannot change sample case photos.  Please start a new case to import your new patient images."

    Component {
        id: caseComponent
        StubCase {}
    }

    Component {
        id: pageComponent
        GalleryDetailsPage {
            width: 1000
            height: 800
        }
    }

    SignalSpy {
        id: acceptedSpy
        signalName: "accepted"
    }

    property var docs: DocumentController
    property var model
    property var currentPage

    function makeCase(properties) {
        const theCase = createTemporaryObject(caseComponent, testCase, properties || {});
        theCase.photosModel = PhotoModels.newCaseModel(theCase);
        return theCase;
    }

    function makePage(caseProperties) {
        docs.reset();
        const theCase = makeCase(caseProperties);
        docs.activeCase = theCase;
        const page = createTemporaryObject(pageComponent, testCase, { theCase: theCase });
        verify(page);
        page.settings.lastImportFolder = "";
        page.settings.lastSaveFolder = "";
        model = theCase.photosModel;
        acceptedSpy.target = page;
        acceptedSpy.clear();
        currentPage = page;
        settle(page);
        return page;
    }

    // Sets a slot's photo and waits until the cells are laid out again, so that presses land
    // where the cells and their buttons are drawn.
    function setPhoto(tag, set) {
        PhotoModels.setPhotoSet(model, tag, set);
        settle(currentPage);
    }

    function settle(page) {
        const laidOut = [findChild(page, "photoGrid")];
        for (let tag = 0; tag < 4; ++tag)
            laidOut.push(findChild(cell(page, tag), "turnButtons"));
        tryVerify(() => laidOut.every(item => !isPolishScheduled(item)));
    }

    function cell(page, tag) {
        return findChild(page, tag === -1 ? "addImageCell" : "photoCell" + tag);
    }

    // The dialog of that name the page shows, or null.
    function shownDialog(page, objectName) {
        const dialog = findChild(page, objectName);
        return dialog && dialog.visible ? dialog : null;
    }

    function shownErrorDialog(page) {
        let dialog = null;
        tryVerify(() => (dialog = shownDialog(page, "errorDialog")) !== null);
        return dialog;
    }

    function press(page, tag) {
        mouseClick(findChild(cell(page, tag), "tileArea"));
    }

    // Answers the file dialog the page has opened for a cell with that file, as its accepted
    // handler does.
    function chooseFile(page, fileUrl) {
        const dialog = page.fileDialog;
        tryCompare(dialog, "visible", true);
        dialog.close();
        tryCompare(dialog, "visible", false);
        page.photoFileChosen(fileUrl);
    }

    function test_loadsWithoutWarnings() {
        failOnWarning(/.*/);
        makePage();
    }

    function test_newCaseCells_data() {
        return [
            { tag: "frontal photo missing", frontal: false, enabled: [true, false, false, false], add: false },
            { tag: "frontal photo set", frontal: true, enabled: [true, true, true, true], add: true },
        ];
    }

    // Every slot shows, set or not; only the frontal cell works until its photo is in place.
    function test_newCaseCells(data) {
        const page = makePage();
        verify(!model.skipUnsetPhotos);
        setPhoto(0, data.frontal);
        const names = ["Natural Viriz", "Retracted", "Occlusal Maxillary", "12 O'Clock"];
        for (let tag = 0; tag < 4; ++tag) {
            const photoCell = cell(page, tag);
            verify(photoCell, "cell " + tag);
            compare(photoCell.name, names[tag]);
            compare(photoCell.enabled, data.enabled[tag], "cell " + tag);
            compare(photoCell.opacity, data.enabled[tag] ? 1 : 0.5);
        }
        verify(!cell(page, 4));
        const add = cell(page, -1);
        compare(add.name, "Add Image");
        compare(String(add.previewSource), "qrc:/CaseInfo/Import_add.png");
        compare(add.enabled, data.add);
        compare(findChild(page, "nextButton").enabled, data.frontal);
    }

    function test_fileCheck_data() {
        return [
            { tag: "PNG into the occlusal slot", slot: 2, file: "pics/photo.PNG", imported: -1 },
            { tag: "JPEG into the occlusal slot", slot: 2, file: "pics/photo.JPEG", imported: 2 },
            { tag: "jpg into the frontal slot", slot: 0, file: "pics/photo.jpg", imported: 0 },
            { tag: "png behind a jpg", slot: 2, file: "pics/photo.jpg.png", imported: -1 },
            { tag: "no extension, dotted folder", slot: 2, file: "pics.jpg/photo", imported: -1 },
            { tag: "JPEG as a new user photo", slot: -1, file: "pics/photo.JPEG", imported: 100 },
            { tag: "PNG as a new user photo", slot: -1, file: "pics/photo.PNG", imported: -1 },
        ];
    }

    // Only a JPEG file is imported, then the gallery synchronised; anything else is refused
    // with a message, and refused files leave no new slot behind.
    function test_fileCheck(data) {
        const page = makePage();
        setPhoto(0, true);
        const file = TestFiles.file(data.file);
        press(page, data.slot);
        chooseFile(page, file);
        if (data.imported === -1) {
            compare(docs.calls, []);
            const dialog = shownErrorDialog(page);
            compare(dialog.userTitle, "Unsupported File Format");
            compare(dialog.userText, "Invalid format selected.  Please choose a JPG file to import.");
            compare(model.count, 4);
            dialog.close();
        } else {
            compare(docs.calls, ["importPhotoForActiveCase " + data.imported + " " + file, "syncGalleryMetadata"]);
            verify(!shownDialog(page, "errorDialog"));
            compare(model.count, data.slot === -1 ? 5 : 4);
        }
    }

    function test_importFolder_data() {
        return [
            { tag: "nothing stored", stored: "", asPath: false },
            { tag: "folder stored", stored: "earlier imports", asPath: false },
            { tag: "folder stored as a path", stored: "earlier imports", asPath: true },
        ];
    }

    // The dialog starts in the stored folder, in the home folder when none is stored, and after
    // a choice in the folder of the chosen file, whatever its format.
    function test_importFolder(data) {
        const page = makePage();
        const stored = data.stored === "" ? "" : TestFiles.folder(data.stored);
        page.settings.lastImportFolder = data.asPath ? stored.substring("file://".length) : stored;
        press(page, 0);
        tryCompare(page.fileDialog, "visible", true);
        compare(String(page.fileDialog.currentFolder), stored || testHomeUrl);
        page.fileDialog.reject();
        tryCompare(page.fileDialog, "visible", false);

        const picked = TestFiles.folder("picked photos");
        press(page, 0);
        chooseFile(page, TestFiles.file("picked photos/photo.PNG"));
        shownErrorDialog(page).close();
        tryVerify(() => !shownDialog(page, "errorDialog"));
        compare(page.settings.lastImportFolder, picked);
        press(page, 0);
        tryCompare(page.fileDialog, "visible", true);
        compare(String(page.fileDialog.currentFolder), picked);
        page.fileDialog.reject();
        compare(docs.calls, []);
    }

    function test_fileDialogLooksForJpegs() {
        const page = makePage();
        compare(page.fileDialog.title, "Please choose a file");
        compare(page.fileDialog.nameFilters, ["Image files (*.jpg *.JPG *.jpeg *.JPEG)"]);
    }

    // The item of that name in the visual tree below item, shown.
    function shownItem(item, name) {
        if (item.objectName === name && item.visible)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = shownItem(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    // Both dialogs lay their path bar on the field ground of the palette, which the program's
    // window makes dark, not on white, so that the theme's white folder names show.
    function test_pathBarIsDark_data() {
        return [
            { tag: "file dialog", open: page => press(page, 0), dialog: page => page.fileDialog },
            { tag: "folder dialog", open: page => page.exportFiles(), dialog: page => page.folderDialog }
        ];
    }

    function test_pathBarIsDark(data) {
        const page = makePage();
        page.palette.base = "#2f2f2f";
        data.open(page);
        const dialog = data.dialog(page);
        tryCompare(dialog, "visible", true);
        let bar = null;
        tryVerify(() => {
            const title = shownItem(page.Overlay.overlay, "dialogTitleBarLabel");
            bar = title ? Array.from(title.parent.children).find(child => child.upButton !== undefined) : null;
            return bar && Qt.colorEqual(bar.background.color, "#2f2f2f");
        });
        dialog.reject();
        tryCompare(dialog, "visible", false);
    }

    function test_cellButtons_data() {
        return [
            { tag: "frontal", slot: 0, set: true, turn: true, trash: false },
            { tag: "retracted", slot: 1, set: true, turn: true, trash: true },
            { tag: "12 o'clock", slot: 3, set: true, turn: true, trash: true },
            { tag: "unset occlusal", slot: 2, set: false, turn: false, trash: false },
        ];
    }

    // A set photo can be turned either way; every set photo but the frontal one can be removed.
    function test_cellButtons(data) {
        const page = makePage();
        setPhoto(0, true);
        setPhoto(data.slot, data.set);
        const photoCell = cell(page, data.slot);
        const left = findChild(photoCell, "turnLeftButton");
        const right = findChild(photoCell, "turnRightButton");
        const trash = findChild(photoCell, "trashButton");
        compare(left.visible, data.turn);
        compare(right.visible, data.turn);
        compare(trash.visible, data.trash);
        compare(left.width, 34);
        compare(trash.width, 44);
        if (!data.turn)
            return;
        mouseClick(left);
        mouseClick(right);
        compare(docs.calls, ["rotatePhotoForActiveCase " + data.slot + " -1", "syncGalleryMetadata",
                             "rotatePhotoForActiveCase " + data.slot + " 1", "syncGalleryMetadata"]);
    }

    // Removing asks first, with the photo's picture; only the confirmation removes it, Cancel
    // leaves the photo.
    function test_removePhoto_data() {
        return [
            { tag: "confirmed", button: "confirmDeleteButton", calls: ["deletePhotoForActiveCase 2", "syncGalleryMetadata"] },
            { tag: "cancelled", button: "cancelDeleteButton", calls: [] }
        ];
    }

    function test_removePhoto(data) {
        const page = makePage();
        setPhoto(0, true);
        setPhoto(2, true);
        mouseClick(findChild(cell(page, 2), "trashButton"));
        let dialog = null;
        tryVerify(() => (dialog = shownDialog(page, "deletePhotoDialog")) !== null);
        compare(docs.calls, []);
        verify(String(findChild(dialog, "deletePreview").source).startsWith("image://thumbnails/"));
        mouseClick(findChild(dialog, data.button));
        compare(docs.calls, data.calls);
        tryVerify(() => !shownDialog(page, "deletePhotoDialog"));
    }

    function test_sampleCase_data() {
        return [
            { tag: "frontal cell, sample flag", marks: { isSampleCase: true }, action: "cell", slot: 0 },
            { tag: "retracted cell, sample id", marks: { sampleId: "smile-01" }, action: "cell", slot: 1 },
            { tag: "add cell", marks: { isSampleCase: true }, action: "cell", slot: -1 },
            { tag: "trash", marks: { sampleId: "smile-01" }, action: "trash", slot: 1 },
        ];
    }

    // A sample case's photos stay as they are: every attempt says so and opens no file dialog;
    // its files cannot be exported.
    function test_sampleCase(data) {
        const page = makePage(data.marks);
        setPhoto(0, true);
        setPhoto(1, true);
        verify(!findChild(page, "exportFilesButton").visible);
        if (data.action === "cell")
            press(page, data.slot);
        else
            mouseClick(findChild(cell(page, data.slot), "trashButton"));
        const dialog = shownErrorDialog(page);
        compare(dialog.userTitle, "Unable to Update Photos");
        compare(dialog.userText, sampleText);
        verify(!page.fileDialog.visible);
        verify(!shownDialog(page, "deletePhotoDialog"));
        compare(docs.calls, []);
        compare(model.count, 4);
        dialog.close();
    }

    function test_exportFiles_data() {
        return [
            { tag: "nothing stored", stored: "" },
            { tag: "folder stored", stored: "exports" },
        ];
    }

    // Exporting saves what was typed first, asks for a folder (the last one, or home), keeps
    // the chosen one and copies the case's files there.
    function test_exportFiles(data) {
        const page = makePage({ fname: "Ann", lname: "Lee" });
        const stored = data.stored === "" ? "" : TestFiles.folder(data.stored);
        page.settings.lastSaveFolder = stored;
        const theCase = page.theCase;
        const button = findChild(page, "exportFilesButton");
        verify(button.visible);
        compare(button.text, "Export Files...");
        findChild(page, "concernsField").text = "gap";
        theCase.concerns = "";
        docs.calls = [];
        mouseClick(button);
        compare(theCase.concerns, "gap");
        compare(docs.calls, ["syncGalleryMetadata", "syncActiveCase"]);
        const dialog = page.folderDialog;
        tryCompare(dialog, "visible", true);
        compare(dialog.title, "Please choose a folder");
        compare(String(dialog.currentFolder), stored || testHomeUrl);
        const chosen = TestFiles.folder("chosen");
        dialog.selectedFolder = chosen;
        dialog.accept();
        tryCompare(dialog, "visible", false);
        compare(page.settings.lastSaveFolder, chosen);
        compare(docs.calls, ["syncGalleryMetadata", "syncActiveCase", "exportActiveCaseFiles " + chosen]);
    }

    // The next step needs the frontal photo; accepting saves the case and moves on.
    function test_accept() {
        const page = makePage();
        const next = findChild(page, "nextButton");
        compare(findChild(page, "captionLabel").text, "Patient Information and Media");
        verify(!next.enabled);
        mouseClick(next);
        compare(acceptedSpy.count, 0);
        setPhoto(0, true);
        verify(next.enabled);
        mouseClick(next);
        compare(docs.calls, ["syncActiveCase"]);
        compare(acceptedSpy.count, 1);
    }

    // The fields show the case, write each change into it, follow a new active case, and are
    // written once more when the page goes.
    function test_fields() {
        const page = makePage({ fname: "Ann", lname: "Lee", concerns: "gap" });
        const first = findChild(page, "firstNameField");
        const last = findChild(page, "lastNameField");
        const concerns = findChild(page, "concernsField");
        compare([first.text, last.text, concerns.text], ["Ann", "Lee", "gap"]);
        const theCase = page.theCase;
        first.text = "Anne";
        compare(theCase.fname, "Anne");
        concerns.text = "chipped";
        compare(theCase.concerns, "chipped");

        const other = makeCase({ fname: "Bo", lname: "Ng", concerns: "" });
        docs.activeCase = other;
        compare(page.theCase, other);
        compare([first.text, last.text, concerns.text], ["Bo", "Ng", ""]);
        compare(theCase.fname, "Anne");
        verify(!other.photosModel.skipUnsetPhotos);

        last.text = "Nguyen";
        other.lname = "";
        page.destroy();
        tryVerify(() => other.lname === "Nguyen");
    }

    function test_importProgress_data() {
        return [
            { tag: "frontal, second step", step: 2, total: 5, progress: 0.4 },
            { tag: "other slot, last step", step: 4, total: 4, progress: 1 },
            { tag: "nothing to count", step: 1, total: 0, progress: 0 },
        ];
    }

    // The import dialog follows the steps and completes its ring when the import is done.
    function test_importProgress(data) {
        const page = makePage();
        docs.photoImportStarted("file:///tmp/pics/photo.jpg");
        const dialog = page.progressDialog;
        verify(dialog);
        tryCompare(dialog, "opened", true);
        compare(dialog.title, "Import Photo");
        compare([dialog.width, dialog.height], [336, 380]);
        const ring = findChild(dialog.contentItem, "progressRing");
        docs.photoImportProgress(data.step, data.total);
        compare(ring.progress, data.progress);
        docs.photoImportComplete();
        compare(ring.progress, 1);
        tryVerify(() => page.progressDialog === null, 3000);
    }

    function test_busyOverlay_data() {
        return [
            { tag: "detecting", detecting: true, dialog: "", visible: true },
            { tag: "idle", detecting: false, dialog: "", visible: false },
            { tag: "detecting during an import", detecting: true, dialog: "progress", visible: false },
            { tag: "detecting during a download", detecting: true, dialog: "download", visible: false },
        ];
    }

    // While the landmarks are requested the page is covered, unless a dialog already shows that
    // something is under way.
    function test_busyOverlay(data) {
        const page = makePage();
        const overlay = findChild(page, "busyOverlay");
        if (data.dialog === "progress")
            docs.photoImportStarted("file:///tmp/pics/photo.jpg");
        if (data.dialog === "download")
            findChild(page, "downloadDialog").open();
        docs.isFeatureDetecting = data.detecting;
        compare(overlay.visible, data.visible);
        compare(overlay.text, "Initializing...");
        compare(overlay.closePolicy, Popup.NoAutoClose);
        docs.isFeatureDetecting = false;
        tryCompare(overlay, "visible", false);
    }

    function test_importError_data() {
        return [
            { tag: "file not read", signal: "photoReadFailed", title: "Error Reading File",
              text: "Error reading image file." },
            { tag: "photo not saved", signal: "photoImportFailed", title: "Photo Not Saved",
              text: "The photo could not be saved: No space left on device." },
        ];
    }

    // A file the controller cannot read, or a photo it cannot store, is reported with its
    // message under a title of its own, and ends the import's dialog, which no completion will
    // end.
    function test_importError(data) {
        const page = makePage();
        docs.photoImportStarted("file:///tmp/pics/photo.jpg");
        verify(page.progressDialog);
        docs[data.signal](data.text);
        const dialog = shownErrorDialog(page);
        compare(dialog.userTitle, data.title);
        compare(dialog.userText, data.text);
        tryVerify(() => page.progressDialog === null);
        dialog.close();
    }

    function test_closingTheDownloadDialogCancels() {
        const page = makePage();
        const dialog = findChild(page, "downloadDialog");
        dialog.open();
        tryCompare(dialog, "opened", true);
        dialog.close();
        tryCompare(docs, "calls", ["cancelDownload"]);
    }
}

