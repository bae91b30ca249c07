import QtQuick
import QtTest

// Every shared document compiles and makes its object without a warning.
TestCase {
    id: testCase
    name: "Documents"
    when: windowShown
    visible: true
    width: 800
    height: 700

    function test_loads_data() {
        const folder = "qrc:/qml/GlimoraDesktop/";
        const controls = ["BottomPanelBase", "CaliperControls", "CircularImage", "GMComboBox", "GMDialogButton",
                          "GMFieldErrorMarks", "GMFlatTextButton", "GMIconButton", "GMLightTab", "GMModalDialog",
                          "GMNumericInput", "GMProgressBar", "GMScrollBar", "GMSegmentButton", "GMSlider", "GMSwitch",
                          "GMTextField", "GMToggleButton", "GMUndoRedo", "ImageButton", "ModalRequestProgress",
                          "NetworkErrorMessage", "OnscreenZoomPanel", "PopoverWindow", "ShuttleSlider"];
        const rows = controls.map(name => ({ tag: name, url: folder + "UIControls/" + name + ".qml" }));
        rows.push({ tag: "ZoomButtons", url: folder + "Common/ZoomButtons.qml" });
        rows.push({ tag: "ErrorDialog", url: folder + "Dialogs/ErrorDialog.qml" });
        rows.push({ tag: "SuccessDialog", url: folder + "Dialogs/SuccessDialog.qml" });
        return rows;
    }

    function test_loads(data) {
        failOnWarning(/.*/);
        const component = Qt.createComponent(data.url);
        compare(component.status, Component.Ready, component.errorString());
        const object = createTemporaryObject(component, testCase);
        verify(object);
    }

    // The icon font is the one the program loads, under the family the documents ask for.
    function test_iconFont() {
        const component = Qt.createQmlObject('import QtQuick; import "qrc:/qml/GlimoraDesktop/FontAwesome"; '
                                             + 'Text { font.family: FontAwesome.fontFamily }', testCase);
        compare(component.font.family, "FontAwesome");
        component.destroy();
    }
}
