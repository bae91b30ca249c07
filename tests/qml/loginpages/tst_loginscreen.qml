import QtQuick
import QtTest
import GlimoraTest
import "qrc:/qml/GlimoraDesktop/LoginScreen"
import "qrc:/qml/GlimoraDesktop/Cloud"

// The login screen's buttons and what they open, and the header's online indicator.
TestCase {
    id: testCase
    name: "LoginScreen"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: sessionComponent
        StubSessionController {}
    }

    Component {
        id: updatesComponent
        QtObject {
            property int checks: 0
            function checkForUpdates() {
                checks++;
            }
        }
    }

    Component {
        id: screenComponent
        LoginScreen {
            anchors.fill: parent
        }
    }

    Component {
        id: indicatorComponent
        SyncStatusIndicator {}
    }

    property var screen

    function init() {
        Network.setOnline(true);
        ApplicationController.clearTrackedEvents();
        screen = createTemporaryObject(screenComponent, testCase, {
            sessionController: createTemporaryObject(sessionComponent, testCase),
            updatesController: createTemporaryObject(updatesComponent, testCase)
        });
    }

    function test_documentsLoadWithoutWarnings_data() {
        return ["LoginScreen/LoginScreen", "LoginScreen/LoginDialog", "SignupForm/SignupDialog", "SignupForm/Step1Form",
                "SignupForm/CountrySelector", "SignupForm/LabeledTextInput", "Cloud/SyncStatusIndicator"]
            .map(path => ({ tag: path, url: "qrc:/qml/GlimoraDesktop/" + path + ".qml" }));
    }

    function test_documentsLoadWithoutWarnings(data) {
        failOnWarning(/.*/);
        const component = Qt.createComponent(data.url);
        compare(component.status, Component.Ready, component.errorString());
        verify(createTemporaryObject(component, testCase));
    }

    function test_loginOpensTheLogInDialog() {
        mouseClick(findChild(screen, "loginButton"));
        const dialog = findChild(screen, "loginDialog");
        verify(dialog);
        tryCompare(dialog, "opened", true);
        compare(dialog.sessionController, screen.sessionController);
        compare(ApplicationController.trackedEvents, []);
        dialog.close();
    }

    function test_createAccountOpensTheSignupDialog() {
        mouseClick(findChild(screen, "signupButton"));
        compare(ApplicationController.trackedEvents, ["Signup Clicked"]);
        const dialog = findChild(screen, "signupDialog");
        verify(dialog);
        tryCompare(dialog, "opened", true);
        compare(dialog.stack.currentItem.sessionController, screen.sessionController);
        dialog.close();
    }

    function test_checkForUpdates() {
        mouseClick(findChild(screen, "updatesButton"));
        compare(screen.updatesController.checks, 1);
    }

    function test_version() {
        compare(findChild(screen, "versionText").text, "Version " + Qt.application.version);
    }

    // Whatever the window's shape, the portrait picture fills it, cropped.
    function test_portraitBackground_data() {
        return [{ tag: "landscape", width: 1280, height: 800 }, { tag: "portrait", width: 600, height: 1000 }];
    }

    function test_portraitBackground(data) {
        screen.anchors.fill = undefined;
        screen.width = data.width;
        screen.height = data.height;
        const background = screen.background;
        compare(background.source, "qrc:/LoginScreen/login-bg-portrait.jpg");
        compare(background.status, Image.Ready);
        compare(background.fillMode, Image.PreserveAspectCrop);
        compare(background.width, data.width);
        compare(background.height, data.height);
    }

    function test_onlineIndicatorFollowsTheNetwork() {
        const indicator = createTemporaryObject(indicatorComponent, testCase);
        const icon = findChild(indicator, "statusIcon");
        compare(indicator.state, "online");
        compare(indicator.text, "Online");
        compare(icon.source, "qrc:/Help/green.png");
        compare(icon.status, Image.Ready);

        Network.setOnline(false);
        compare(indicator.state, "offline");
        compare(indicator.text, "Offline");
        compare(icon.source, "qrc:/Help/red.png");
        compare(icon.status, Image.Ready);

        Network.setOnline(true);
        compare(indicator.text, "Online");
    }
}
