import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/Common"

TestCase {
    id: testCase
    name: "AutoAssistActivity"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: overlayComponent
        Item {
            width: 300
            height: 250
            property alias overlay: assist
            AutoAssistActivity {
                id: assist
            }
        }
    }

    function createOverlay(running) {
        const host = createTemporaryObject(overlayComponent, testCase);
        host.overlay.running = running;
        return host.overlay;
    }

    // Keeps the lowest and highest position the scan line takes while it is watched.
    function sweepRecorder(line) {
        const range = { low: line.y, high: line.y };
        range.record = function () {
            range.low = Math.min(range.low, line.y);
            range.high = Math.max(range.high, line.y);
        };
        line.yChanged.connect(range.record);
        return range;
    }

    function test_idleOverlayShowsNothing() {
        const overlay = createOverlay(false);
        compare(overlay.width, 300);
        compare(overlay.height, 250);
        verify(!overlay.lineRunning);
        verify(!findChild(overlay, "assistIcon").visible);
        verify(!findChild(overlay, "scanLineLayer").visible);
    }

    // Running, the line sweeps from 25 below the top to 25 above the bottom and back.
    function test_lineSweepsBetweenItsMargins() {
        const overlay = createOverlay(true);
        const line = findChild(overlay, "scanLine");
        verify(overlay.lineRunning);
        verify(findChild(overlay, "assistIcon").visible);
        compare(line.width, 300 * 0.7);
        compare(line.height, 20);

        const range = sweepRecorder(line);
        tryVerify(() => range.high > 250 - 25 - 5, 10000, "the line never reached the bottom");
        range.low = line.y;
        tryVerify(() => range.low < 25 + 5, 10000, "the line never came back up");
        line.yChanged.disconnect(range.record);
        verify(range.low >= 25 && range.high <= 250 - 25, "left its margins: " + range.low + " to " + range.high);
    }

    // The icon fades out where the line crosses the middle and is solid near the ends.
    function test_iconFadesAtTheMiddle() {
        const overlay = createOverlay(true);
        const line = findChild(overlay, "scanLine");
        const icon = findChild(overlay, "assistIcon");
        let checked = 0;
        const check = function () {
            const expected = Math.min(1, 1.5 * Math.abs(line.y - 125) / 250);
            if (Math.abs(icon.opacity - expected) > 1e-6)
                fail("opacity " + icon.opacity + " at line " + line.y + ", expected " + expected);
            checked++;
        };
        line.yChanged.connect(check);
        tryVerify(() => checked > 20, 10000);
        line.yChanged.disconnect(check);
    }

    // Stopped, the line sweeps on while it fades out, is stopped once invisible, and gets its
    // opacity back for the next run.
    function test_windDownFadesThenStops() {
        const overlay = createOverlay(true);
        const layer = findChild(overlay, "scanLineLayer");
        overlay.running = false;
        verify(!findChild(overlay, "assistIcon").visible);
        verify(overlay.lineRunning);
        compare(layer.opacity, 1);

        let runningWhenFaded = null;
        tryVerify(() => {
            if (layer.opacity === 0 && runningWhenFaded === null)
                runningWhenFaded = overlay.lineRunning;
            return runningWhenFaded !== null;
        }, 10000, "the line never faded out");
        verify(runningWhenFaded, "the line stopped before it had faded out");

        tryVerify(() => !overlay.lineRunning, 10000);
        verify(!layer.visible);
        tryCompare(layer, "opacity", 1, 10000);
        verify(!overlay.lineRunning);
    }

    // Running again during the wind-down: the line is back at full opacity and the pending
    // stop no longer ends it.
    function test_restartCancelsTheWindDown() {
        const overlay = createOverlay(true);
        const layer = findChild(overlay, "scanLineLayer");
        const line = findChild(overlay, "scanLine");
        overlay.running = false;
        tryVerify(() => layer.opacity < 0.9, 10000);
        overlay.running = true;
        compare(layer.opacity, 1);

        // Well past the end of the cancelled wind-down, the line still runs and sweeps.
        const range = sweepRecorder(line);
        for (let pass = 0; pass < 2; ++pass) {
            range.low = range.high = line.y;
            tryVerify(() => range.high > 250 - 25 - 5 && range.low < 25 + 5, 10000);
        }
        line.yChanged.disconnect(range.record);
        verify(overlay.lineRunning);
        compare(layer.opacity, 1);
    }
}
