import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "ShuttleSlider"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: shuttleComponent
        ShuttleSlider {
            width: 300
            height: 44
        }
    }

    SignalSpy {
        id: steps
        signalName: "deltaValueUpdated"
    }

    function test_heldAwayFromTheMiddle_data() {
        const fullStep = (0.5 - 0.001) * 0.5;
        return [
            { tag: "right end", x: 299, step: fullStep },
            { tag: "left end", x: 1, step: -fullStep }
        ];
    }

    // Held at an end, the shuttle steps on its own timer, first one interval after the press;
    // released, it stops and its handle is back in the middle.
    function test_heldAwayFromTheMiddle(data) {
        const shuttle = createTemporaryObject(shuttleComponent, testCase);
        const timer = findChild(shuttle, "stepTimer");
        const slider = findChild(shuttle, "slider");
        steps.target = shuttle;
        steps.clear();
        compare(timer.interval, 42);
        verify(timer.repeat);
        verify(!timer.running);

        mousePress(shuttle, data.x, shuttle.height / 2);
        verify(timer.running);
        compare(steps.count, 0);
        // A loaded machine can hold the event loop for several intervals, after which the
        // timer catches up at once: the steps are counted from the first three, not to three.
        tryVerify(() => steps.count >= 3, 5000);
        for (let i = 0; i < 3; ++i)
            fuzzyCompare(steps.signalArguments[i][0], data.step, 1e-9);

        mouseRelease(shuttle, data.x, shuttle.height / 2);
        verify(!timer.running);
        compare(slider.value, 0.5);
        compare(shuttle.effectiveDelta, 0);
    }
}
