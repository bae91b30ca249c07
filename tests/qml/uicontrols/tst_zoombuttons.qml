import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/Common"
import "qrc:/qml/GlimoraDesktop/FontAwesome"
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "ZoomButtons"
    when: windowShown
    visible: true
    width: 600
    height: 600

    // Stands in for the page's render item and view controller: records what it is asked.
    Item {
        id: pageStub
        property var factors: []
        property int fits: 0
        property var pans: []
        property real zoomValue: 2

        function zoomRelative(factor, animated) {
            verify(animated);
            factors.push(factor);
        }

        function zoomFitToView() {
            fits++;
        }

        function onPanUpdated(dx, dy) {
            pans.push(Qt.point(dx, dy));
        }
    }

    Component {
        id: buttonsComponent
        ZoomButtons {
            renderItem: pageStub
            controller: pageStub
        }
    }

    Component {
        id: panelComponent
        OnscreenZoomPanel {
            renderItem: pageStub
        }
    }

    function init() {
        pageStub.factors = [];
        pageStub.fits = 0;
        pageStub.pans = [];
    }

    function test_zoomFactorsFollowTheFlow_data() {
        return [
            { tag: "left to right", flow: Grid.LeftToRight, first: FontAwesome.searchMinus, firstFactor: 1.007,
              last: FontAwesome.searchPlus, lastFactor: 0.993, orientation: Qt.Horizontal, rowSpacing: 20 },
            { tag: "top to bottom", flow: Grid.TopToBottom, first: FontAwesome.searchPlus, firstFactor: 0.993,
              last: FontAwesome.searchMinus, lastFactor: 1.007, orientation: Qt.Vertical, rowSpacing: 4 }
        ];
    }

    function test_zoomFactorsFollowTheFlow(data) {
        const buttons = createTemporaryObject(buttonsComponent, testCase, { flow: data.flow });
        const first = findChild(buttons, "firstZoomButton");
        const last = findChild(buttons, "lastZoomButton");
        const shuttle = findChild(buttons, "zoomShuttle");
        compare(first.text, data.first);
        compare(last.text, data.last);
        compare(shuttle.orientation, data.orientation);
        compare(buttons.rowSpacing, data.rowSpacing);
        compare(buttons.columnSpacing, 4);
        // Laid out in the flow: fit, first, shuttle, last.
        const along = data.flow === Grid.LeftToRight ? "x" : "y";
        verify(findChild(buttons, "fitButton")[along] < first[along]);
        verify(first[along] < shuttle[along] && shuttle[along] < last[along]);

        mouseClick(first);
        mouseClick(last);
        compare(pageStub.factors.length, 2);
        fuzzyCompare(pageStub.factors[0], data.firstFactor, 1e-6);
        fuzzyCompare(pageStub.factors[1], data.lastFactor, 1e-6);

        // Held at its far end (right, or top when vertical), the shuttle zooms by 1 - step.
        const slider = findChild(shuttle, "slider");
        const endX = data.orientation === Qt.Horizontal ? slider.width - 1 : slider.width / 2;
        const endY = data.orientation === Qt.Horizontal ? slider.height / 2 : 1;
        mousePress(slider, endX, endY);
        tryVerify(() => pageStub.factors.length >= 3, 5000);
        mouseRelease(slider, endX, endY);
        fuzzyCompare(pageStub.factors[2], 1 - (0.5 - 0.001) * 0.5, 1e-6);
    }

    function test_fitButtonFitsTheView() {
        const buttons = createTemporaryObject(buttonsComponent, testCase);
        mouseClick(findChild(buttons, "fitButton"));
        compare(pageStub.fits, 1);
        compare(pageStub.factors.length, 0);
    }

    // At zoom 2 each arrow pans half a unit of the view.
    function test_panelPansByTheZoom_data() {
        return [
            { tag: "left", button: "panLeft", pan: Qt.point(-0.5, 0) },
            { tag: "up", button: "panUp", pan: Qt.point(0, 0.5) },
            { tag: "down", button: "panDown", pan: Qt.point(0, -0.5) },
            { tag: "right", button: "panRight", pan: Qt.point(0.5, 0) }
        ];
    }

    function test_panelPansByTheZoom(data) {
        const panel = createTemporaryObject(panelComponent, testCase, { shown: true });
        mouseClick(findChild(panel, data.button));
        compare(pageStub.pans.length, 1);
        compare(pageStub.pans[0], data.pan);
    }

    function test_hiddenPanelTakesNoInput() {
        const panel = createTemporaryObject(panelComponent, testCase, { shown: false });
        compare(panel.opacity, 0);
        mouseClick(findChild(panel, "panLeft"));
        mouseClick(findChild(panel, "zoomIn"));
        compare(pageStub.pans.length, 0);
        compare(pageStub.factors.length, 0);
        panel.shown = true;
        tryCompare(panel, "opacity", 0.6);
        mouseClick(findChild(panel, "zoomIn"));
        compare(pageStub.factors, [0.993]);
    }
}
