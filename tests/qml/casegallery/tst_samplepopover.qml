import QtQuick
import QtTest
import GlimoraTest 1.0
import "qrc:/qml/GlimoraDesktop/Gallery"

// The "Download Sample" popover of the gallery page: its list, its loading and failure views,
// and what a choice starts.
TestCase {
    id: testCase
    name: "SamplePopover"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    readonly property var samples: [
        { name: "Sample One", preview: "", url: "samples/one.zip", sampleId: "one" },
        { name: "Sample Two", preview: "", url: "samples/two.zip", sampleId: "" },
        { name: "Sample Three", preview: "", url: "samples/three.zip", sampleId: "three" }
    ]

    property var documents: null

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

    function makePage(withCases) {
        GalleryCases.storeSetting("lastRunVersion", "3.5.0");
        GalleryCases.reset();
        if (withCases)
            GalleryCases.add({ firstName: "Ann", lastName: "Lee" });
        documents = createTemporaryObject(documentsComponent, testCase, {
            galleryModel: GalleryCases.model,
            galleryProxy: GalleryCases.proxy
        });
        return createTemporaryObject(pageComponent, testCase, { documentController: documents });
    }

    function openedPopover(page) {
        const popover = page.openSamplePopover();
        verify(popover);
        tryVerify(() => popover.visible);
        return popover;
    }

    function fill(popover) {
        for (const sample of samples)
            popover.samples.append(sample);
    }

    function row(popover, index) {
        let found = null;
        tryVerify(() => {
            found = findChild(popover.contentItem, "sampleRow" + index);
            return found !== null;
        });
        return found;
    }

    function test_looksLikeAPopover() {
        const popover = openedPopover(makePage(true));
        compare(popover.title, "Download Sample");
        compare(popover.contentMargins, 12);
        const list = findChild(popover.contentItem, "sampleList");
        compare(list.width, 320);
        compare(list.height, 320);
    }

    function test_opensFromTheToolbarAndTheWelcome_data() {
        return [
            { tag: "tool bar", withCases: true },
            { tag: "welcome view", withCases: false }
        ];
    }

    function test_opensFromTheToolbarAndTheWelcome(data) {
        const page = makePage(data.withCases);
        if (data.withCases)
            mouseClick(findChild(page.header, "downloadSampleButton"));
        else
            mouseClick(findChild(page, "sampleLink"));
        verify(page.samplePopover);
        tryVerify(() => page.samplePopover.visible);
        page.closeSamplePopover();
        tryCompare(page, "samplePopover", null);
    }

    function test_rowsShowTheSamples() {
        const popover = openedPopover(makePage(true));
        fill(popover);
        const list = findChild(popover.contentItem, "sampleList");
        tryCompare(list, "count", 3);
        for (let i = 0; i < samples.length; ++i)
            compare(row(popover, i).text, samples[i].name);
        verify(!findChild(popover.contentItem, "networkError").visible);
    }

    function test_loadingAndFailureViews_data() {
        return [
            { tag: "loading", loading: true, error: false, cover: true, networkError: false },
            { tag: "failed", loading: false, error: true, cover: false, networkError: true },
            { tag: "loaded", loading: false, error: false, cover: false, networkError: false }
        ];
    }

    function test_loadingAndFailureViews(data) {
        const popover = openedPopover(makePage(true));
        popover.samples.loading = data.loading;
        if (data.error)
            popover.samples.errorLoading();
        compare(findChild(popover.contentItem, "loadingCover").visible, data.cover);
        const networkError = findChild(popover.contentItem, "networkError");
        compare(networkError.visible, data.networkError);
        compare(networkError.mainErrText, "Unable to Connect");
    }

    // A row without a sample id passes an empty text, never undefined.
    function test_choosingASampleStartsItsImport_data() {
        return [
            { tag: "with a sample id", row: 0, call: "importSampleCase samples/one.zip \"one\"" },
            { tag: "without a sample id", row: 1, call: "importSampleCase samples/two.zip \"\"" }
        ];
    }

    function test_choosingASampleStartsItsImport(data) {
        const page = makePage(true);
        const popover = openedPopover(page);
        fill(popover);
        mouseClick(row(popover, data.row));
        compare(documents.calls, [data.call]);

        const dialog = page.downloadDialog;
        verify(dialog);
        compare(dialog.userText, "Downloading sample case and adding it to the gallery...");
        compare(dialog.progressRing.progress, 0);
        compare(dialog.progressRing.totalBytes, 0);
        // The import announced its download: the sample's dialog stays the one.
        compare(page.cloudDownload, false);
        verify(!dialog.visible, "the dialog waits for the popover to go");
        tryCompare(page, "samplePopover", null);
        const timer = findChild(page, "delayedDialogOpen");
        compare(timer.interval, 500);
        tryVerify(() => dialog.opened);

        documents.caseDownloadProgress(512, 2048);
        compare(dialog.progressRing.totalBytes, 2048);
        compare(dialog.progressRing.progress, 0.25);
        verify(dialog.progressRing.progTextInfoLabel.text.indexOf("files") < 0);
    }

    // The running download is given up first; the dialog it leaves behind must not give up the
    // new one when it finishes closing.
    function test_aNewSampleReplacesTheRunningDownload() {
        const page = makePage(true);
        documents.caseDownloadStarted();
        const earlier = page.downloadDialog;
        tryVerify(() => earlier.opened);

        const popover = openedPopover(page);
        fill(popover);
        mouseClick(row(popover, 2));
        compare(documents.calls, ["cancelDownload", "importSampleCase samples/three.zip \"three\""]);
        const dialog = page.downloadDialog;
        verify(dialog !== earlier);
        tryVerify(() => dialog.opened);
        compare(page.downloadDialog, dialog);
        compare(documents.calls.length, 2);
    }

    function test_errorBeforeTheDialogOpensShowsIt() {
        const page = makePage(true);
        const popover = openedPopover(page);
        fill(popover);
        mouseClick(row(popover, 0));
        const dialog = page.downloadDialog;
        documents.caseDownloadError("Error downloading sample case");
        verify(!findChild(page, "delayedDialogOpen").running);
        tryVerify(() => dialog.opened);
        compare(dialog.userText, "Error downloading sample case");
        compare(findChild(page, "errorDialog"), null);
    }
}
