import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/Dialogs"

TestCase {
    id: testCase
    name: "DownloadDialog"
    when: windowShown
    visible: true
    width: 800
    height: 700

    property int dialogsDestroyed: 0

    Component {
        id: dialogComponent
        DownloadDialog {
            Component.onDestruction: testCase.dialogsDestroyed++
        }
    }

    function openDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase);
        dialog.openCentered();
        tryVerify(() => dialog.opened);
        return dialog;
    }

    function test_looksLikeADownload() {
        const dialog = openDialog();
        compare(dialog.title, "Download Files");
        compare(dialog.width, 336);
        compare(dialog.height, 440);
        compare(dialog.topPadding, 32);
    }

    function test_texts_data() {
        return [
            { tag: "normal", error: false, ring: true, image: false, size: 18, colour: "#5e5e5e" },
            { tag: "error", error: true, ring: false, image: true, size: 14, colour: "red" }
        ];
    }

    function test_texts(data) {
        const dialog = openDialog();
        const text = data.error ? "The case could not be downloaded." : "Downloading case files...";
        if (data.error)
            dialog.setErrorText(text);
        else
            dialog.setNormalText(text);
        const message = findChild(dialog, "message");
        compare(dialog.userText, text);
        compare(message.font.pixelSize, data.size);
        verify(Qt.colorEqual(message.color, data.colour));
        compare(dialog.progressRing.visible, data.ring);
        compare(findChild(dialog, "noNetworkImage").visible, data.image);
    }

    // A failed attempt and a retry: the ring comes back with the normal text.
    function test_errorThenNormalAgain() {
        const dialog = openDialog();
        dialog.setErrorText("No network.");
        dialog.setNormalText("Downloading case files...");
        verify(dialog.progressRing.visible);
        verify(!findChild(dialog, "noNetworkImage").visible);
        verify(Qt.colorEqual(findChild(dialog, "message").color, "#5e5e5e"));
    }

    function test_ringShowsTheProgress() {
        const dialog = openDialog();
        dialog.progressRing.totalBytes = 2000000;
        dialog.progressRing.progress = 0.5;
        compare(dialog.progressRing.progTextInfoLabel.text, "50% of 2.0 MB");
    }

    function test_destroyedWhenClosed() {
        const dialog = dialogComponent.createObject(testCase);
        dialog.openCentered();
        tryVerify(() => dialog.opened);
        const before = dialogsDestroyed;
        dialog.close();
        tryCompare(testCase, "dialogsDestroyed", before + 1);
    }
}
