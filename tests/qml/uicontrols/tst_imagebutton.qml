import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/UIControls"

TestCase {
    id: testCase
    name: "ImageButton"
    when: windowShown
    visible: true
    width: 200
    height: 200

    readonly property url normal: "qrc:/UIControls/arrow_lt.png"
    readonly property url hovered: "qrc:/GMRLogo.png"
    readonly property url pressed: "qrc:/no_wifi.png"
    readonly property url disabled: "qrc:/UIControls/arrow_rt.png"

    Component {
        id: buttonComponent
        ImageButton {
            x: 20
            y: 20
            tag: 7
            normalIcon: testCase.normal
        }
    }

    SignalSpy {
        id: clicks
        signalName: "clicked"
    }

    function test_states_data() {
        return [
            { tag: "normal", properties: {}, action: "", icon: normal, opacity: 1 },
            { tag: "hovered", properties: { hoveredIcon: hovered }, action: "hover", icon: hovered, opacity: 1 },
            { tag: "hovered without its icon", properties: {}, action: "hover", icon: normal, opacity: 1 },
            { tag: "pressed", properties: { pressedIcon: pressed, hoveredIcon: hovered }, action: "press",
              icon: pressed, opacity: 0.9 },
            { tag: "pressed without its icon", properties: {}, action: "press", icon: normal, opacity: 0.9 },
            { tag: "disabled", properties: { enabled: false, disabledIcon: disabled }, action: "", icon: disabled,
              opacity: 0.3 },
            { tag: "disabled without its icon", properties: { enabled: false }, action: "", icon: normal,
              opacity: 0.3 },
            { tag: "disabled under the pointer", properties: { enabled: false, hoveredIcon: hovered },
              action: "press", icon: normal, opacity: 0.3 }
        ];
    }

    function test_states(data) {
        const button = createTemporaryObject(buttonComponent, testCase, data.properties);
        // Sized to its icon (both the normal and the disabled one are 24 x 24).
        tryCompare(button, "width", 24);
        compare(button.height, 24);
        if (data.action === "hover")
            mouseMove(button, 12, 12);
        else if (data.action === "press")
            mousePress(button, 12, 12);
        compare(findChild(button, "icon").source, data.icon);
        compare(button.opacity, data.opacity);
        if (data.action === "press")
            mouseRelease(button, 12, 12);
    }

    function test_clickCarriesTheTag_data() {
        return [
            { tag: "enabled", enabled: true, clicks: 1 },
            { tag: "disabled", enabled: false, clicks: 0 }
        ];
    }

    function test_clickCarriesTheTag(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { enabled: data.enabled });
        clicks.target = button;
        clicks.clear();
        tryCompare(button, "width", 24);
        mouseClick(button, 12, 12);
        compare(clicks.count, data.clicks);
        if (data.clicks > 0)
            compare(clicks.signalArguments[0][0], 7);
    }
}
