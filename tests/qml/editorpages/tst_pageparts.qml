import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The design page's bars on their own, over stand-in models.
TestCase {
    id: testCase
    name: "DesignPageParts"
    when: windowShown
    visible: true
    width: 800
    height: 600

    // The tool model as the bar reads it: the active tool, which may refuse a change.
    QtObject {
        id: toolStub
        property int activeIndex: 0
        property bool refuses: false
        property string shapeToolIconName: "Curve"
        signal activeToolIndexDidChange(int index)
        function getActiveToolIndex() {
            return activeIndex;
        }
        function choose(index) {
            if (!refuses)
                activeIndex = index;
            activeToolIndexDidChange(activeIndex);
        }
    }

    Component {
        id: toolBarComponent
        DesignToolBar {
            toolModel: toolStub
            onToolChosen: index => toolStub.choose(index)
        }
    }

    Component {
        id: actionModelComponent
        ListModel {
            ListElement { actionName: "Mirror"; actionIconFilename: "Mirror"; isToggleable: false; checked: false; isEnabled: true }
            ListElement { actionName: "Snap"; actionIconFilename: "Snap"; isToggleable: true; checked: true; isEnabled: true }
            ListElement { actionName: "Delete"; actionIconFilename: "Delete"; isToggleable: false; checked: false; isEnabled: false }
        }
    }

    Component {
        id: actionBarComponent
        ContextActionBar {}
    }

    Component {
        id: stubComponent
        StubDesignController {}
    }

    Component {
        id: appearanceComponent
        AppearanceControls {}
    }

    SignalSpy {
        id: invoked
        signalName: "actionInvoked"
    }

    function test_toolBarFollowsTheModel_data() {
        return [
            { tag: "accepted", refuses: false, chosen: 4, checked: 4 },
            { tag: "refused", refuses: true, chosen: 4, checked: 1 },
            { tag: "none active", refuses: false, chosen: -1, checked: -1 }
        ];
    }

    function test_toolBarFollowsTheModel(data) {
        toolStub.activeIndex = 1;
        toolStub.refuses = data.refuses;
        const bar = createTemporaryObject(toolBarComponent, testCase);
        bar.syncWithModel();
        verify(findChild(bar, "toolButton1").checked);
        if (data.chosen >= 0)
            mousePress(findChild(bar, "toolButton" + data.chosen));
        else
            toolStub.choose(-1);
        for (let index = 0; index < 5; ++index)
            compare(findChild(bar, "toolButton" + index).checked, index === data.checked, "tool " + index);
    }

    function test_shapeButtonShowsTheShapeIcon() {
        const bar = createTemporaryObject(toolBarComponent, testCase);
        compare(String(findChild(bar, "toolButton2").iconSource), "qrc:/resources/Tool/Curve.png");
        toolStub.shapeToolIconName = "Line";
        compare(String(findChild(bar, "toolButton2").iconSource), "qrc:/resources/Tool/Line.png");
        toolStub.shapeToolIconName = "Curve";
    }

    // One button per action; the model's toggled state shows, a disabled action takes no click.
    function test_contextActions() {
        const model = createTemporaryObject(actionModelComponent, testCase);
        const bar = createTemporaryObject(actionBarComponent, testCase, { actionModel: model });
        invoked.target = bar;
        invoked.clear();
        compare(String(findChild(bar, "action0").iconSource), "qrc:/resources/Tool/ContextActions/Mirror.png");
        verify(!findChild(bar, "action0").checked);
        verify(findChild(bar, "action1").checked);
        mouseClick(findChild(bar, "action0"));
        mouseClick(findChild(bar, "action2"));
        mouseClick(findChild(bar, "action1"));
        compare(invoked.count, 2);
        compare(invoked.signalArguments[0][0], 0);
        compare(invoked.signalArguments[1][0], 1);
        // Clicking does not toggle on its own: the model's refreshed row does.
        verify(findChild(bar, "action1").checked);
        model.setProperty(1, "checked", false);
        verify(!findChild(bar, "action1").checked);
    }

    function test_appearanceShowsThePreview_data() {
        return [
            { tag: "plain", mixed: false, style: 2, colour: "#7bd1e5", checkedStyle: 2, checkedSwatch: 1 },
            { tag: "mixed", mixed: true, style: 2, colour: "#7bd1e5", checkedStyle: -1, checkedSwatch: -1 }
        ];
    }

    function test_appearanceShowsThePreview(data) {
        const controller = createTemporaryObject(stubComponent, testCase, {
            previewLineStyle: data.style, previewLineStyleMixed: data.mixed,
            previewColor: data.colour, previewColorMixed: data.mixed, previewLineWeight: 4 });
        const controls = createTemporaryObject(appearanceComponent, testCase, { controller: controller });
        for (const style of [0, 1, 2])
            compare(findChild(controls, "lineStyle" + style).checked, style === data.checkedStyle, "style " + style);
        for (let swatch = 0; swatch < 4; ++swatch)
            compare(findChild(controls, "swatch" + swatch).selected, swatch === data.checkedSwatch, "swatch " + swatch);
        compare(findChild(controls, "lineWeightSlider").value, 4);

        mouseClick(findChild(controls, "lineStyle0"));
        mouseClick(findChild(controls, "swatch3"));
        compare(controller.calls, ["setLineStyle 0", "setActiveColor #eb5757"]);
    }
}
