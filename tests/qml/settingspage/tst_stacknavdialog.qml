import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/Dialogs"

TestCase {
    id: testCase
    name: "StackNavDialog"
    when: windowShown
    visible: true
    width: 1200
    height: 900

    Component {
        id: dialogComponent
        StackNavDialog {}
    }

    Component {
        id: pageComponent
        Item {
            implicitWidth: 400
            implicitHeight: 300
        }
    }

    function openDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase);
        dialog.open();
        tryVerify(() => dialog.opened);
        return dialog;
    }

    function chromeWidth(dialog) {
        return dialog.leftPadding + dialog.rightPadding;
    }

    function chromeHeight(dialog) {
        return dialog.topPadding + dialog.bottomPadding + dialog.implicitHeaderHeight + dialog.implicitFooterHeight;
    }

    function test_emptyStackHasTheDefaultSize() {
        const dialog = openDialog();
        tryCompare(dialog, "width", 748 + chromeWidth(dialog));
        tryCompare(dialog, "height", 600 + chromeHeight(dialog));
    }

    function test_centredInItsParent() {
        const dialog = openDialog();
        tryCompare(dialog, "width", 748 + chromeWidth(dialog));
        tryCompare(dialog, "height", 600 + chromeHeight(dialog));
        fuzzyCompare(dialog.x, (testCase.width - dialog.width) / 2, 1);
        fuzzyCompare(dialog.y, (testCase.height - dialog.height) / 2, 1);
    }

    function test_followsThePageSize_data() {
        return [
            { tag: "smaller page", width: 400, height: 300 },
            { tag: "larger page", width: 900, height: 700 }
        ];
    }

    // The size goes past the page's size and comes back. Frames may be dropped under load, so
    // the overshoot is read from the animations' curves rather than watched frame by frame.
    function test_followsThePageSize(data) {
        const dialog = openDialog();
        tryCompare(dialog, "width", 748 + chromeWidth(dialog));
        const target = 748 + chromeWidth(dialog);

        dialog.stack.push(pageComponent, { implicitWidth: data.width, implicitHeight: data.height });
        tryCompare(dialog, "width", data.width + chromeWidth(dialog));
        tryCompare(dialog, "height", data.height + chromeHeight(dialog));

        // An out-back curve with a positive overshoot passes its end value before settling.
        for (const name of ["widthAnimation", "heightAnimation"]) {
            const animation = findChild(dialog, name);
            verify(animation, name);
            compare(animation.easing.type, Easing.OutBack, name);
            verify(animation.easing.overshoot > 0, name);
        }

        // Back to an empty stack, back to the default size.
        dialog.stack.clear();
        tryCompare(dialog, "width", target);
    }
}
