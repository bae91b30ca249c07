import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "GMModalDialog"
    when: windowShown
    visible: true
    width: 600
    height: 500

    property int dialogsDestroyed: 0
    property int primaryPresses: 0
    property int otherPresses: 0

    Component {
        id: dialogComponent
        GMModalDialog {
            title: "Title"
            width: 300
            height: 200
            Component.onDestruction: testCase.dialogsDestroyed++

            footer: Row {
                Button {
                    property bool primary: true
                    text: "OK"
                    onClicked: testCase.primaryPresses++
                }
                Button {
                    property bool primary: false
                    text: "Cancel"
                    onClicked: testCase.otherPresses++
                }
            }
        }
    }

    function init() {
        dialogsDestroyed = 0;
        primaryPresses = 0;
        otherPresses = 0;
    }

    // The title stands out from the dialog's ground, light or dark.
    function test_titleShowsOnItsGround_data() {
        return [
            { tag: "light dialog", bgColor: "white" },
            { tag: "dark dialog", bgColor: "#393939" }
        ];
    }

    function test_titleShowsOnItsGround(data) {
        const dialog = createTemporaryObject(dialogComponent, testCase, { bgColor: data.bgColor });
        dialog.open();
        tryCompare(dialog, "opened", true);
        const title = dialog.header.children[0];
        compare(title.text, "Title");
        verify(Math.abs(title.color.hslLightness - dialog.bgColor.hslLightness) > 0.5,
               "title " + title.color + " on " + dialog.bgColor);
    }

    function test_keptDialogOpensAgain() {
        const dialog = createTemporaryObject(dialogComponent, testCase, { destroyOnClose: false });
        for (let round = 0; round < 2; ++round) {
            dialog.openCentered();
            tryCompare(dialog, "opened", true);
            dialog.close();
            tryCompare(dialog, "visible", false);
        }
        compare(dialogsDestroyed, 0);
    }

    function test_closedDialogIsDestroyed() {
        const dialog = dialogComponent.createObject(testCase);
        dialog.open();
        tryCompare(dialog, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(testCase, "dialogsDestroyed", 1);
    }

    function test_openCenteredFollowsTheSize() {
        const dialog = createTemporaryObject(dialogComponent, testCase, { destroyOnClose: false });
        dialog.openCentered();
        compare(dialog.x, 150);
        compare(dialog.y, 150);
        dialog.width = 400;
        dialog.height = 100;
        compare(dialog.x, 100);
        compare(dialog.y, 200);
        dialog.close();
    }

    function test_defaultActionPressesThePrimaryButton() {
        const dialog = createTemporaryObject(dialogComponent, testCase, { destroyOnClose: false });
        dialog.defaultAction();
        compare(primaryPresses, 1);
        compare(otherPresses, 0);
    }
}
