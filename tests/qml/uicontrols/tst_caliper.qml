import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "CaliperControls"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: caliperComponent
        CaliperControls {
            width: 800
            height: 600
        }
    }

    SignalSpy {
        id: accepts
        signalName: "accepted"
    }

    function test_arrowsStepTheLength_data() {
        return [
            { tag: "more at the end", start: 24.5, arrow: "moreArrow", length: 24.6, label: "24.6 mm", slider: 24.5 },
            { tag: "less inside", start: 12.0, arrow: "lessArrow", length: 11.9, label: "11.9 mm", slider: 11.9 },
            { tag: "more inside", start: 3.4, arrow: "moreArrow", length: 3.5, label: "3.5 mm", slider: 3.5 },
            { tag: "less at the start", start: 0.5, arrow: "lessArrow", length: 0.4, label: "0.4 mm", slider: 0.5 }
        ];
    }

    function test_arrowsStepTheLength(data) {
        const caliper = createTemporaryObject(caliperComponent, testCase, { scaleDistanceMM: data.start });
        mouseClick(findChild(caliper, data.arrow));
        fuzzyCompare(caliper.scaleDistanceMM, data.length, 1e-9);
        compare(findChild(caliper, "lengthLabel").text, data.label);
        fuzzyCompare(findChild(caliper, "slider").value, data.slider, 1e-9);
    }

    // The slider sets the length rounded to a tenth, and the rounding does not move the handle.
    function test_sliderSetsTheRoundedLength() {
        const caliper = createTemporaryObject(caliperComponent, testCase, { scaleDistanceMM: 5 });
        const slider = findChild(caliper, "slider");
        const pressX = slider.width * 0.6;
        const handleWidth = slider.handle.width;
        const position = (pressX - slider.leftPadding - handleWidth / 2) / (slider.availableWidth - handleWidth);
        const unrounded = position * 24 + 0.5;
        verify(Math.abs(unrounded * 10 - Math.round(unrounded * 10)) > 0.1);
        mousePress(slider, pressX, slider.height / 2);
        fuzzyCompare(caliper.scaleDistanceMM, Math.round(unrounded * 10) / 10, 1e-9);
        fuzzyCompare(slider.position, position, 1e-9);
        fuzzyCompare(slider.value, unrounded, 1e-9);
        mouseRelease(slider, slider.width * 0.6, slider.height / 2);
    }

    function test_acceptButtonEmitsAccepted() {
        const caliper = createTemporaryObject(caliperComponent, testCase);
        accepts.target = caliper;
        accepts.clear();
        mouseClick(findChild(caliper, "acceptButton"));
        compare(accepts.count, 1);
    }

    function test_rowFollowsTheRuler_data() {
        return [
            { tag: "level", p1: Qt.point(100, 200), p2: Qt.point(500, 200), degrees: 0 },
            { tag: "downwards", p1: Qt.point(300, 100), p2: Qt.point(300, 400), degrees: 90 },
            { tag: "reversed", p1: Qt.point(500, 300), p2: Qt.point(200, 300), degrees: 180 },
            { tag: "slanted", p1: Qt.point(200, 200), p2: Qt.point(400, 400), degrees: 45 }
        ];
    }

    // The row's top centre sits 100 below the ruler's middle, measured across the ruler, and
    // the row runs along it.
    function test_rowFollowsTheRuler(data) {
        const caliper = createTemporaryObject(caliperComponent, testCase, { p1: data.p1, p2: data.p2 });
        const row = findChild(caliper, "row");
        verify(row.width > 0);
        caliper.update();
        fuzzyCompare(row.rotation, data.degrees, 1e-6);

        const angle = data.degrees * Math.PI / 180;
        const middle = Qt.point((data.p1.x + data.p2.x) / 2, (data.p1.y + data.p2.y) / 2);
        const topCentre = row.mapToItem(caliper, row.width / 2, 0);
        fuzzyCompare(topCentre.x, middle.x - 100 * Math.sin(angle), 1e-3);
        fuzzyCompare(topCentre.y, middle.y + 100 * Math.cos(angle), 1e-3);
        const topRight = row.mapToItem(caliper, row.width, 0);
        fuzzyCompare(topRight.x - topCentre.x, row.width / 2 * Math.cos(angle), 1e-3);
        fuzzyCompare(topRight.y - topCentre.y, row.width / 2 * Math.sin(angle), 1e-3);
    }
}
