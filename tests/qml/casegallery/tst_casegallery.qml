import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import GlimoraTest 1.0
import com.quorvane.models 1.0
import "qrc:/qml/GlimoraDesktop/Gallery"

// The gallery page over a real gallery and proxy, with a stand-in document controller: the
// search, the empty views, deletion, downloads and their dialogs, the start-up check, sorting
// and the page life cycle.
TestCase {
    id: testCase
    name: "CaseGallery"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    readonly property var people: [
        { firstName: "Ann", lastName: "Lee", lastOpened: 4000 },
        { firstName: "Bob", lastName: "Stone", lastOpened: 3000 },
        { firstName: "JOANNE", lastName: "Smith", lastOpened: 2000 },
        { firstName: "Dee", lastName: "Ray", lastOpened: 1000 }
    ]

    Component {
        id: documentsComponent
        StubDocumentController {}
    }

    Component {
        id: pageComponent
        CaseGallery {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: otherPageComponent
        Item {}
    }

    Component {
        id: deleteDialogComponent
        DeleteCaseDialog {}
    }

    SignalSpy {
        id: openSpy
        signalName: "requestOpenCase"
    }

    property var documents: null
    // The ids of the cases of the last page made, in the order given.
    property var caseIds: []

    function init() {
        GalleryCases.storeSetting("lastRunVersion", "3.5.0");
        GalleryCases.storeSetting("lastSorting", undefined);
        openSpy.clear();
    }

    function cleanup() {
        ProgramTranslation.remove();
    }

    // A page over a gallery of those cases; the ids in the same order.
    function makePage(cases, properties) {
        GalleryCases.reset();
        const ids = cases.map(c => GalleryCases.add(c));
        documents = createTemporaryObject(documentsComponent, testCase, {
            galleryModel: GalleryCases.model,
            galleryProxy: GalleryCases.proxy
        });
        const page = createTemporaryObject(pageComponent, testCase,
                                           Object.assign({ documentController: documents }, properties || {}));
        verify(page);
        openSpy.target = page;
        caseIds = ids;
        return page;
    }

    function field(page) {
        return findChild(page.grid.headerItem, "searchField");
    }

    function typeSearch(page, text) {
        const searchField = field(page);
        mouseClick(searchField);
        verify(searchField.activeFocus);
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function card(page, row) {
        let found = null;
        tryVerify(() => {
            found = findChild(page.grid, "galleryItem" + row);
            return found !== null;
        });
        return found;
    }

    function names(page) {
        const shown = [];
        for (let row = 0; row < page.grid.count; ++row)
            shown.push(card(page, row).displayName);
        return shown;
    }

    function lastCreated(page, objectName) {
        return findChild(page, objectName);
    }

    function callsOf(name) {
        return documents.calls.filter(call => call.startsWith(name));
    }

    function test_searchFiltersAfterTheDelayAndClearShowsAllAtOnce() {
        const page = makePage(people);
        compare(page.grid.count, 4);
        const timer = findChild(page, "searchTimer");
        compare(timer.interval, 500);
        // On a loaded machine two keys can come further apart than the delay, so the delay is
        // held long while typing and given back afterwards, which starts it again.
        timer.interval = 3600000;
        typeSearch(page, "an");
        // Typing alone filters nothing: the timer decides.
        compare(GalleryCases.proxy.nameFilter, "");
        compare(page.grid.count, 4);
        verify(timer.running);
        timer.interval = page.searchDelay;
        verify(timer.running);
        tryCompare(GalleryCases.proxy, "nameFilter", "an");
        compare(names(page).sort(), ["Ann Lee", "JOANNE Smith"]);
        tryVerify(() => field(page).activeFocus, 5000, "the search field keeps the focus");

        mouseClick(findChild(page.grid.headerItem, "clearSearchButton"));
        compare(GalleryCases.proxy.nameFilter, "");
        compare(page.grid.count, 4);
        compare(field(page).text, "");
        verify(!timer.running, "clearing starts no delayed search");
        verify(!field(page).activeFocus);
    }

    function test_keysTakeTheFocusFromTheSearch_data() {
        return [
            { tag: "Escape", key: Qt.Key_Escape },
            { tag: "Tab", key: Qt.Key_Tab },
            { tag: "Return", key: Qt.Key_Return }
        ];
    }

    function test_keysTakeTheFocusFromTheSearch(data) {
        const page = makePage(people);
        typeSearch(page, "a");
        keyClick(data.key);
        // On a loaded machine the focus may settle a moment after the key.
        tryVerify(() => !field(page).activeFocus);
        tryVerify(() => page.grid.activeFocus);
        // The search typed before the key still applies, and leaves the focus where it went.
        tryCompare(GalleryCases.proxy, "nameFilter", "a");
        verify(!field(page).activeFocus, "the delayed search does not take the focus back");
        verify(page.grid.activeFocus);
    }

    function test_emptyViews_data() {
        return [
            { tag: "empty gallery", cases: [], search: "", welcome: true, noResults: false },
            { tag: "search without a match", cases: people, search: "zz", welcome: false, noResults: true },
            { tag: "search with a match", cases: people, search: "ee", welcome: false, noResults: false },
            { tag: "cases, no search", cases: people, search: "", welcome: false, noResults: false }
        ];
    }

    function test_emptyViews(data) {
        const page = makePage(data.cases);
        if (data.search.length > 0) {
            typeSearch(page, data.search);
            tryCompare(GalleryCases.proxy, "nameFilter", data.search);
        }
        compare(findChild(page, "welcomeView").visible, data.welcome);
        compare(findChild(page, "noResults").visible, data.noResults);
    }

    function test_removingTheLastCaseShowsTheWelcome() {
        const page = makePage([people[0]]);
        verify(!findChild(page, "welcomeView").visible);
        GalleryCases.model.deleteCase(0, true);
        verify(findChild(page, "welcomeView").visible);
        verify(!findChild(page, "noResults").visible);
    }

    // storageType 0 is a case kept on this computer only.
    function test_deleteConfirmation_data() {
        return [
            { tag: "local case", storageType: 0, local: true, deleteLocal: false, everywhere: "Delete Case",
              choose: "deleteEverywhereButton", removeFromCloud: true },
            { tag: "cloud case on this computer, local only", storageType: 1, local: true, deleteLocal: true,
              everywhere: "Delete Everywhere", choose: "deleteLocalButton", removeFromCloud: false },
            { tag: "cloud case on this computer, everywhere", storageType: 1, local: true, deleteLocal: true,
              everywhere: "Delete Everywhere", choose: "deleteEverywhereButton", removeFromCloud: true },
            { tag: "cloud case not on this computer", storageType: 1, local: false, deleteLocal: false,
              everywhere: "Delete Everywhere", choose: "deleteEverywhereButton", removeFromCloud: true },
            { tag: "cancelled", storageType: 1, local: true, deleteLocal: true,
              everywhere: "Delete Everywhere", choose: "cancelButton" }
        ];
    }

    function test_deleteConfirmation(data) {
        const page = makePage([{ firstName: "Ann", lastName: "Lee", storageType: data.storageType, local: data.local }]);
        mouseClick(findChild(card(page, 0), "deleteButton"));
        const dialog = lastCreated(page, "deleteCaseDialog");
        verify(dialog);
        tryVerify(() => dialog.opened);
        compare(dialog.title, "Confirm Deletion");
        const deleteLocal = findChild(dialog.contentItem, "deleteLocalButton");
        const everywhere = findChild(dialog.contentItem, "deleteEverywhereButton");
        compare(deleteLocal.visible, data.deleteLocal);
        verify(everywhere.visible);
        compare(everywhere.text, data.everywhere);
        compare(callsOf("deleteCase"), []);

        verify(findChild(dialog.contentItem, "cancelButton").visible);

        mouseClick(findChild(dialog.contentItem, data.choose));
        compare(callsOf("deleteCase"),
                data.removeFromCloud === undefined ? [] : ["deleteCase " + caseIds[0] + " " + data.removeFromCloud]);
        tryVerify(() => !lastCreated(page, "deleteCaseDialog"));
    }

    // The buttons' captions stand whole at the one size of the dialog's buttons, side by side
    // in the dialog, in every language of the program, Cancel's too.
    function test_deleteButtonsShowTheirCaptionsWhole_data() {
        const cancel = { en: "Cancel", fr: "Annuler", es: "Cancelar", pt: "Cancelar", ru: "Отмена", ar: "إلغاء" };
        const rows = [];
        for (const code in cancel) {
            rows.push({ tag: code + ", cloud case", code: code, storageType: 1, cancel: cancel[code],
                        buttons: ["cancelButton", "deleteLocalButton", "deleteEverywhereButton"] });
            rows.push({ tag: code + ", local case", code: code, storageType: 0, cancel: cancel[code],
                        buttons: ["cancelButton", "deleteEverywhereButton"] });
        }
        return rows;
    }

    function test_deleteButtonsShowTheirCaptionsWhole(data) {
        verify(ProgramTranslation.install(data.code));
        const dialog = createTemporaryObject(deleteDialogComponent, testCase,
                                             { storageType: data.storageType, destroyOnClose: false });
        dialog.openCentered();
        tryVerify(() => dialog.opened);
        // Opened once its entry has run: its layout has settled.
        const content = dialog.contentItem;
        compare(findChild(content, "cancelButton").text, data.cancel);
        const faults = data.buttons.map(name => {
            const button = findChild(content, name);
            const at = button.mapToItem(content, 0, 0);
            if (!button.visible)
                return name + " hidden";
            if (button.label.implicitWidth > button.label.width)
                return name + ": \"" + button.text + "\" needs " + button.label.implicitWidth + " of "
                    + button.label.width;
            if (at.x < 0 || at.x + button.width > content.width)
                return name + " at " + at.x + " to " + (at.x + button.width) + " of " + content.width;
            return "";
        }).filter(fault => fault !== "");
        compare(faults, []);
        const widths = data.buttons.map(name => findChild(content, name).width);
        // Alike, but for the layout's rounding to whole pixels.
        verify(widths.every(width => Math.abs(width - widths[0]) <= 1), "widths " + widths);
        dialog.close();
    }

    function test_openingACase_data() {
        return [
            { tag: "Open button", local: true, button: "openButton", text: "Open", doubleClick: false },
            { tag: "Download button", local: false, button: "openButton", text: "Download", doubleClick: false },
            { tag: "double click, local", local: true, doubleClick: true },
            { tag: "double click, not local", local: false, doubleClick: true }
        ];
    }

    function test_openingACase(data) {
        const page = makePage([{ firstName: "Ann", lastName: "Lee", storageType: 1, local: data.local }]);
        const item = card(page, 0);
        if (data.doubleClick) {
            mouseDoubleClickSequence(item, 300, item.height / 2);
        } else {
            const button = findChild(item, data.button);
            compare(button.text, data.text);
            mouseClick(button);
        }
        compare(openSpy.count, 1);
        compare(String(openSpy.signalArguments[0][0]), caseIds[0]);
    }

    function test_cardShowsNameDateAndStorage_data() {
        return [
            { tag: "cloud case", entry: { firstName: "Ann", lastName: "Lee", storageType: 1 }, name: "Ann Lee",
              cloud: true, cloudVisible: true, opacity: 1 },
            { tag: "local case", entry: { firstName: "", lastName: "Lee", storageType: 0 }, name: "Lee",
              cloud: false, cloudVisible: true, opacity: 1 },
            { tag: "unnamed sample", entry: { firstName: "", lastName: "", sample: true }, name: "Unnamed Case",
              cloud: false, cloudVisible: false, opacity: 1 },
            { tag: "not on this computer", entry: { firstName: "Ann", lastName: "Lee", storageType: 1, local: false },
              name: "Ann Lee", cloud: true, cloudVisible: true, opacity: 0.5 }
        ];
    }

    function test_cardShowsNameDateAndStorage(data) {
        const opened = new Date(2024, 2, 7, 10, 30);
        const page = makePage([Object.assign({ lastOpened: opened.getTime() }, data.entry)]);
        const item = card(page, 0);
        compare(findChild(item, "nameLabel").text, data.name);
        compare(findChild(item, "lastOpenedLabel").text, "Last opened on 03/07/2024");
        compare(findChild(item, "cloudBadge").visible, data.cloudVisible);
        const symbol = findChild(item, "cloudSymbol");
        compare(Qt.colorEqual(symbol.color, item.Material.accent), data.cloud);
        compare(findChild(item, "picture").opacity, data.opacity);
    }

    function test_cloudDownloadCountsFiles() {
        const page = makePage(people);
        documents.caseDownloadStarted();
        const dialog = page.downloadDialog;
        verify(dialog);
        tryVerify(() => dialog.opened);
        compare(dialog.userText, "Downloading Cloud Case...");
        compare(dialog.title, "Download Files");
        compare(dialog.progressRing.progTextInfoLabel.text, "");

        documents.caseDownloadProgress(3, 10);
        compare(dialog.progressRing.progTextInfoLabel.text, "3 of 10 files");
        compare(dialog.progressRing.progress, 0.3);
        compare(dialog.progressRing.totalBytes, 0);

        // A report without a total changes nothing.
        documents.caseDownloadProgress(4, 0);
        compare(dialog.progressRing.progTextInfoLabel.text, "3 of 10 files");

        // A second start while the dialog shows is the same download.
        documents.caseDownloadStarted();
        compare(page.downloadDialog, dialog);
    }

    function test_progressWithoutADialogIsIgnored() {
        const page = makePage(people);
        documents.caseDownloadProgress(3, 10);
        compare(page.downloadDialog, null);
    }

    function test_downloadSucceededClosesTheDialog() {
        const page = makePage(people);
        documents.caseDownloadStarted();
        const dialog = page.downloadDialog;
        tryVerify(() => dialog.opened);
        documents.caseDownloadSucceeded();
        tryCompare(page, "downloadDialog", null);
        compare(page.cloudDownload, false);
    }

    function test_closingTheDialogCancelsTheDownload() {
        const page = makePage(people);
        documents.caseDownloadStarted();
        const dialog = page.downloadDialog;
        tryVerify(() => dialog.opened);
        keyClick(Qt.Key_Escape);
        tryCompare(page, "downloadDialog", null);
        compare(callsOf("cancelDownload").length, 1);
    }

    function test_destroyingThePageGivesUpTheDownload() {
        const page = makePage(people);
        documents.caseDownloadStarted();
        tryVerify(() => page.downloadDialog.opened);
        const documentsOfPage = documents;
        page.destroy();
        tryCompare(documentsOfPage, "calls", ["cancelDownload"]);
    }

    function test_downloadErrorWithoutADialog() {
        const page = makePage(people);
        documents.caseDownloadError("The case could not be downloaded.");
        const dialog = lastCreated(page, "errorDialog");
        verify(dialog);
        compare(dialog.userTitle, "Case download error");
        compare(dialog.userText, "The case could not be downloaded.");
        tryVerify(() => dialog.opened);
        compare(page.downloadDialog, null);
    }

    function test_downloadErrorInTheDialog() {
        const page = makePage(people);
        documents.caseDownloadStarted();
        const dialog = page.downloadDialog;
        tryVerify(() => dialog.opened);
        documents.caseDownloadError("Error downloading sample case");
        compare(lastCreated(page, "errorDialog"), null);
        compare(dialog.userText, "Error downloading sample case");
        verify(Qt.colorEqual(findChild(dialog.contentItem, "message").color, "red"));
        verify(!dialog.progressRing.visible);
        compare(page.cloudDownload, false);
    }

    function test_loadingAndDeletionFailures_data() {
        return [
            { tag: "loading, with a message", loading: true, message: "The case folder could not be created on this device.",
              title: "Case loading error", text: "The case folder could not be created on this device." },
            { tag: "loading, without a message", loading: true, message: "", title: "Case loading error",
              text: "Something went wrong during loading, case may be corrupted." },
            { tag: "deletion", loading: false, message: "Permission denied", title: "Case deletion error",
              text: "Permission denied" }
        ];
    }

    function test_loadingAndDeletionFailures(data) {
        const page = makePage(people);
        if (data.loading)
            documents.caseLoadingFailed(data.message);
        else
            GalleryCases.model.caseDeleteFailed(caseIds[0], data.message);
        const dialog = lastCreated(page, "errorDialog");
        verify(dialog);
        compare(dialog.userTitle, data.title);
        compare(dialog.userText, data.text);
    }

    // The stored version against the program's 3.5.0: as numbers, part by part.
    function test_startUpCheck_data() {
        return [
            { tag: "older", stored: "3.4.9", drop: true, after: "3.5.0" },
            { tag: "never run", stored: undefined, drop: true, after: "3.5.0" },
            { tag: "same", stored: "3.5.0", drop: false, after: "3.5.0" },
            { tag: "newer by a two-digit part", stored: "3.10.0", drop: false, after: "3.10.0" },
            { tag: "not a version", stored: "3.5b", drop: false, after: "3.5b" }
        ];
    }

    function test_startUpCheck(data) {
        GalleryCases.storeSetting("lastRunVersion", data.stored);
        GalleryCases.storeSetting("isFirsRun", undefined);
        const page = makePage(people);
        compare(callsOf("dropCache").length, data.drop ? 1 : 0);
        compare(page.gallerySettings.lastRunVersion, data.after);
        compare(page.gallerySettings.isFirsRun, false);
        tryVerify(() => page.grid.activeFocus);
    }

    function test_sortingIsChosenStoredAndApplied() {
        const page = makePage(people);
        compare(names(page), ["Ann Lee", "Bob Stone", "JOANNE Smith", "Dee Ray"]);
        page.grid.sortType = GallerySorting.GallerySortingName;
        compare(page.gallerySettings.lastSorting, GallerySorting.GallerySortingName);
        compare(names(page), ["Ann Lee", "Dee Ray", "JOANNE Smith", "Bob Stone"]);

        // A new proxy takes the stored choice.
        GalleryCases.proxy.setSorting(GallerySorting.GallerySortingLastOpened);
        compare(names(page)[1], "Bob Stone");
        documents.galleryProxyChanged();
        compare(names(page), ["Ann Lee", "Dee Ray", "JOANNE Smith", "Bob Stone"]);
    }

    // The gallery lists its cases oldest first here, so only a sorted page shows either order.
    function test_storedSortingAppliesAtStart_data() {
        return [
            { tag: "last opened, stored", stored: 0, index: 0,
              order: ["Ann Lee", "Bob Stone", "JOANNE Smith", "Dee Ray"] },
            { tag: "last opened, nothing stored", stored: undefined, index: 0,
              order: ["Ann Lee", "Bob Stone", "JOANNE Smith", "Dee Ray"] },
            { tag: "name", stored: 1, index: 1,
              order: ["Ann Lee", "Dee Ray", "JOANNE Smith", "Bob Stone"] }
        ];
    }

    function test_storedSortingAppliesAtStart(data) {
        GalleryCases.storeSetting("lastSorting", data.stored);
        const page = makePage(people.slice().reverse());
        compare(page.grid.sortType, data.index);
        compare(findChild(page.grid.headerItem, "sortChooser").currentIndex, data.index);
        compare(names(page), data.order);
    }

    // Spanish texts are longer: the cards are wider.
    function test_cellWidthFollowsTheLanguage_data() {
        return [
            { tag: "English", locale: "en_US", width: 380 },
            { tag: "Spanish", locale: "es_ES", width: 410 },
            { tag: "Spanish, bare code", locale: "es", width: 410 },
            { tag: "French", locale: "fr", width: 380 }
        ];
    }

    function test_cellWidthFollowsTheLanguage(data) {
        const page = makePage(people);
        ApplicationController.reset(data.locale);
        compare(page.grid.cellWidth, data.width);
        compare(page.grid.cellHeight, 120);
        ApplicationController.reset("en_US");
        compare(page.grid.cellWidth, 380);
    }

    function test_caseCount() {
        const page = makePage(people);
        compare(findChild(page.grid.headerItem, "caseCount").text, "Showing 4 Cases");
    }

    function test_destroyingThePageClearsTheFilter() {
        const page = makePage(people);
        typeSearch(page, "an");
        tryCompare(GalleryCases.proxy, "nameFilter", "an");
        page.destroy();
        tryCompare(GalleryCases.proxy, "nameFilter", "");
    }

    function test_lifeCycleFollowsThePageStack() {
        GalleryCases.reset();
        documents = createTemporaryObject(documentsComponent, testCase, {
            galleryModel: GalleryCases.model,
            galleryProxy: GalleryCases.proxy
        });
        const stack = createTemporaryObject(stackComponent, testCase);
        const page = stack.push(pageComponent, { documentController: documents });
        const controller = page.controller;
        tryVerify(() => controller.calls.indexOf("viewDidAppear") >= 0);
        compare(controller.documentController, documents);
        compare(controller.appController, ApplicationController);
        compare(controller.calls.slice(-1), ["viewDidAppear"]);
        verify(controller.calls.indexOf("viewWillAppear") < controller.calls.indexOf("viewDidAppear"));

        const later = [];
        controller.called.connect(call => later.push(call));
        stack.replace(otherPageComponent);
        tryCompare(later, "length", 2);
        compare(later, ["viewWillDisappear", "viewDidDisappear"]);
    }

    function test_metadataImportProgress() {
        const page = makePage(people);
        const bar = findChild(page, "metadataImportProgress");
        verify(!bar.visible);
        page.controller.metadataImportStarted(8);
        verify(bar.visible);
        compare(bar.to, 8);
        compare(bar.value, 0);
        page.controller.metadataImportProgress(6);
        compare(bar.value, 2);
        page.controller.metadataImportFinished();
        tryVerify(() => !bar.visible);
    }

    function test_newCaseButton() {
        const page = makePage(people);
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: page, signalName: "requestNewCase" });
        mouseClick(findChild(page.header, "nextButton"));
        compare(spy.count, 1);
        compare(findChild(page.header, "nextButton").text, "New Case");
        compare(page.header.caption, "Case Gallery");
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
