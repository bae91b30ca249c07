import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/Dialogs"

TestCase {
    id: testCase
    name: "UpdateDialogs"
    when: windowShown
    visible: true
    width: 900
    height: 700

    StubUpdatesController {
        id: updatesStub
    }

    Component {
        id: updateDialogComponent
        UpdateDialog {
            updates: updatesStub
        }
    }

    Component {
        id: bannerComponent
        UpdateReadyBanner {
            updates: updatesStub
        }
    }

    Component {
        id: legacyComponent
        LegacyCleanupDialog {
            updates: updatesStub
        }
    }

    function init() {
        updatesStub.state = 0;
        updatesStub.availableVersion = "3.6.0";
        updatesStub.releaseNotes = "## Changes\n\n- Faster export";
        updatesStub.formattedSize = "12.50 MiB";
        updatesStub.downloadProgress = 0;
        updatesStub.errorString = "";
        updatesStub.legacyInstallDir = "";
        updatesStub.calls = [];
    }

    function openUpdateDialog(state) {
        updatesStub.state = state;
        const dialog = createTemporaryObject(updateDialogComponent, testCase);
        verify(dialog);
        dialog.openCentered();
        tryVerify(() => dialog.opened);
        return dialog;
    }

    function shownButtons(dialog) {
        return ["laterButton", "downloadButton", "restartButton", "closeButton"].filter(name => findChild(dialog, name).visible);
    }

    function test_contentFollowsTheState_data() {
        return [
            { tag: "idle", state: 0, title: "Checking for updates...", detail: "", buttons: [], busy: true, spinning: false, height: 280 },
            { tag: "checking", state: 1, title: "Checking for updates...", detail: "", buttons: [], busy: true, spinning: true, height: 280 },
            { tag: "available", state: 2, title: "Version 3.6.0 is available", detail: "You have 3.5.0. Download size: 12.50 MiB",
              buttons: ["laterButton", "downloadButton"], busy: false, spinning: false, height: 440 },
            { tag: "downloading", state: 3, title: "Downloading update…", detail: "42%", buttons: [], busy: false, spinning: false, height: 280 },
            { tag: "ready", state: 4, title: "Update ready to install",
              detail: "Version 3.6.0 has been downloaded. Restart Glimora to install it.",
              buttons: ["laterButton", "restartButton"], busy: false, spinning: false, height: 280 },
            { tag: "up to date", state: 5, title: "You're up to date", detail: "Glimora 3.5.0 is the latest version.",
              buttons: ["closeButton"], busy: false, spinning: false, height: 280 },
            { tag: "error", state: 6, title: "Update failed", detail: "The feed could not be read.",
              buttons: ["closeButton"], busy: false, spinning: false, height: 280 },
            { tag: "unknown", state: 9, title: "Checking for updates...", detail: "", buttons: [], busy: true, spinning: false, height: 280 }
        ];
    }

    function test_contentFollowsTheState(data) {
        updatesStub.downloadProgress = 42;
        updatesStub.errorString = "The feed could not be read.";
        const dialog = openUpdateDialog(data.state);
        compare(findChild(dialog, "titleLabel").text, data.title);
        compare(findChild(dialog, "detailLabel").text, data.detail);
        compare(shownButtons(dialog), data.buttons);
        compare(findChild(dialog, "busyIndicator").visible, data.busy);
        compare(findChild(dialog, "busyIndicator").running, data.spinning);
        compare(findChild(dialog, "downloadProgress").visible, data.state === 3);
        compare(findChild(dialog, "releaseNotesView").visible, data.state === 2);
        compare(dialog.width, 520);
        compare(dialog.height, data.height);
    }

    function test_availableWithoutKnownSize() {
        updatesStub.formattedSize = "";
        const dialog = openUpdateDialog(2);
        compare(findChild(dialog, "detailLabel").text, "You have 3.5.0. ");
    }

    function test_availableShowsTheNotesAsMarkdown() {
        const notes = findChild(openUpdateDialog(2), "releaseNotes");
        verify(notes.readOnly);
        verify(notes.selectByMouse);
        // Read as Markdown: the heading and list marks are formatting, not text.
        const shown = notes.getText(0, notes.length);
        verify(shown.indexOf("Faster export") >= 0, shown);
        verify(shown.indexOf("##") < 0 && shown.indexOf("- ") < 0, shown);
    }

    function test_errorTextIsLightRed() {
        updatesStub.errorString = "Updates are not available on this platform.";
        const detail = findChild(openUpdateDialog(6), "detailLabel");
        compare(detail.text, "Updates are not available on this platform.");
        // rgba(1, 0.45, 0.45) in whole steps.
        verify(Qt.colorEqual(detail.color, "#ff7373"), "saw " + detail.color);
    }

    // The dialog follows the controller while it is open: a check that finds a release grows it.
    function test_followsTheControllerWhileOpen() {
        const dialog = openUpdateDialog(1);
        updatesStub.state = 2;
        compare(findChild(dialog, "titleLabel").text, "Version 3.6.0 is available");
        compare(dialog.height, 440);
        updatesStub.state = 3;
        updatesStub.downloadProgress = 7;
        compare(findChild(dialog, "downloadProgress").value, 7);
        compare(findChild(dialog, "detailLabel").text, "7%");
        compare(dialog.height, 280);
    }

    function test_buttonsCallTheController_data() {
        return [
            { tag: "later while available", state: 2, button: "laterButton", calls: ["dismiss"], closes: true },
            { tag: "later while ready", state: 4, button: "laterButton", calls: ["dismiss"], closes: true },
            { tag: "download and install", state: 2, button: "downloadButton", calls: ["downloadUpdate"], closes: false },
            { tag: "restart now", state: 4, button: "restartButton", calls: ["installAndRestart"], closes: false },
            { tag: "close when up to date", state: 5, button: "closeButton", calls: ["dismiss"], closes: true },
            { tag: "close after a failure", state: 6, button: "closeButton", calls: ["dismiss"], closes: true }
        ];
    }

    function test_buttonsCallTheController(data) {
        const dialog = openUpdateDialog(data.state);
        mouseClick(findChild(dialog, data.button));
        if (data.closes)
            tryVerify(() => !dialog.visible);
        else
            verify(dialog.opened);
        compare(updatesStub.calls, data.calls);
    }

    function test_escapeDismissesLikeLater() {
        const dialog = openUpdateDialog(2);
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        compare(updatesStub.calls, ["dismiss"]);
    }

    // A press outside leaves it open; it stays alive when closed and opens again.
    function test_onlyEscapeClosesAndItOpensAgain() {
        const dialog = openUpdateDialog(5);
        mouseClick(testCase, 10, 10);
        verify(dialog.opened);
        compare(updatesStub.calls, []);

        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        dialog.open();
        tryVerify(() => dialog.opened);
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        compare(updatesStub.calls, ["dismiss", "dismiss"]);
    }

    function test_bannerOffersTheAvailableVersion() {
        const banner = createTemporaryObject(bannerComponent, testCase);
        verify(!banner.visible);
        compare(banner.width, 360);
        compare(banner.height, 88);
        compare(findChild(banner, "messageLabel").text, "Version 3.6.0 is ready. Restart to install.");
        updatesStub.availableVersion = "3.7.1";
        compare(banner.version, "3.7.1");
        compare(findChild(banner, "messageLabel").text, "Version 3.7.1 is ready. Restart to install.");
    }

    function test_bannerAnswers_data() {
        return [
            { tag: "later", button: "laterButton", dismissed: 1, restarts: 0 },
            { tag: "restart now", button: "restartButton", dismissed: 0, restarts: 1 }
        ];
    }

    // Either answer hides the banner and is handed on as a signal; the banner calls nothing
    // itself, so the controller is asked once, by whoever placed the banner.
    function test_bannerAnswers(data) {
        const banner = createTemporaryObject(bannerComponent, testCase);
        const dismissedSpy = createTemporaryObject(signalSpyComponent, testCase, { target: banner, signalName: "dismissed" });
        const restartSpy = createTemporaryObject(signalSpyComponent, testCase, { target: banner, signalName: "restartRequested" });
        banner.visible = true;
        mouseClick(findChild(banner, data.button));
        verify(!banner.visible);
        compare(dismissedSpy.count, data.dismissed);
        compare(restartSpy.count, data.restarts);
        compare(updatesStub.calls, []);
    }

    function test_legacyDialogNamesTheOldFolder() {
        updatesStub.legacyInstallDir = "C:\\Program Files\\Glimora";
        const dialog = createTemporaryObject(legacyComponent, testCase);
        dialog.openCentered();
        tryVerify(() => dialog.opened);
        compare(dialog.width, 500);
        compare(dialog.height, 300);
        compare(findChild(dialog, "titleLabel").text, "Remove the previous version of Glimora?");
        compare(findChild(dialog, "detailLabel").text,
                "Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:\n"
                + "C:\\Program Files\\Glimora\n\n"
                + "This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.");
    }

    function test_legacyDialogAnswers_data() {
        return [
            { tag: "not now", button: "notNowButton", calls: ["skipLegacyCleanup"] },
            { tag: "remove", button: "removeButton", calls: ["removeLegacyInstall"] }
        ];
    }

    function test_legacyDialogAnswers(data) {
        const dialog = createTemporaryObject(legacyComponent, testCase);
        dialog.openCentered();
        tryVerify(() => dialog.opened);
        mouseClick(findChild(dialog, data.button));
        tryVerify(() => !dialog.visible);
        compare(updatesStub.calls, data.calls);
        // It lives on for the next prompt.
        dialog.open();
        tryVerify(() => dialog.opened);
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
