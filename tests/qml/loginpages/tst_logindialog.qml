import QtQuick
import QtTest
import Qt.labs.settings
import GlimoraTest
import "qrc:/qml/GlimoraDesktop/LoginScreen"

// The log-in dialog against a stand-in session controller: what it checks before it signs in,
// what it sends and remembers, and how it follows the outcome.
TestCase {
    id: testCase
    name: "LoginDialog"
    when: windowShown
    visible: true
    width: 800
    height: 600

    readonly property string connectionError:
        "Connection Error: Please check your network settings and try again."

    Component {
        id: sessionComponent
        StubSessionController {}
    }

    Component {
        id: dialogComponent
        LoginDialog {
            destroyOnClose: false
        }
    }

    Component {
        id: settingsComponent
        Settings {
            category: "General"
            property string username
        }
    }

    property var session

    function init() {
        Network.setOnline(true);
        OpenedUrls.clear();
        ApplicationController.clearTrackedEvents();
        rememberUserName("");
    }

    function openDialog() {
        session = createTemporaryObject(sessionComponent, testCase);
        const dialog = createTemporaryObject(dialogComponent, testCase, { sessionController: session });
        dialog.openCentered();
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    // The settings are written when their object goes away.
    function rememberUserName(name) {
        const settings = settingsComponent.createObject(testCase);
        settings.username = name;
        settings.destroy();
        wait(0);
    }

    function rememberedUserName() {
        const settings = createTemporaryObject(settingsComponent, testCase);
        return settings.username;
    }

    function typeInto(dialog, name, text) {
        const field = findChild(dialog.contentItem, name);
        field.text = text;
        return field;
    }

    function test_wrongEntriesAreNotSent_data() {
        return [
            { tag: "both empty", email: "", password: "", emailMarked: true, passwordMarked: true,
              status: "Email can't be empty\nPassword can't be empty" },
            { tag: "user name of white space", email: " \t ", password: "secret", emailMarked: true,
              passwordMarked: false, status: "Email can't be empty" },
            { tag: "no password", email: "jane@example.com", password: "", emailMarked: false,
              passwordMarked: true, status: "Password can't be empty" },
        ];
    }

    function test_wrongEntriesAreNotSent(data) {
        const dialog = openDialog();
        const email = typeInto(dialog, "emailField", data.email);
        const password = typeInto(dialog, "passwordField", data.password);
        dialog.login();

        compare(dialog.statusText, data.status);
        compare(email.errorState, data.emailMarked);
        compare(password.errorState, data.passwordMarked);
        compare(session.logins, []);
        verify(!dialog.busy);
        tryCompare(findChild(dialog.contentItem, "statusText"), "height", 44);
        compare(rememberedUserName(), "");

        // Editing a marked field unmarks it; a field that was right stays unmarked.
        email.text = "jane@example.com";
        password.text = "secret";
        verify(!email.errorState);
        verify(!password.errorState);
    }

    // The user name loses every white space and capital, in the field, in the request and in
    // the settings; the dialog waits with its fields locked.
    function test_signsInWithTheTidiedUserName() {
        const dialog = openDialog();
        dialog.login();
        verify(dialog.statusText.length > 0);

        const email = typeInto(dialog, "emailField", "  Jane.Doe @Example.COM ");
        const password = typeInto(dialog, "passwordField", "Pass word");
        keyClick(Qt.Key_Return);

        compare(session.logins, [["jane.doe@example.com", "Pass word"]]);
        compare(email.text, "jane.doe@example.com");
        compare(dialog.statusText, "");
        tryCompare(findChild(dialog.contentItem, "statusText"), "height", 0);
        verify(dialog.busy);
        verify(findChild(dialog.header, "busyIndicator").running);
        verify(!email.enabled);
        verify(!password.enabled);
        verify(!findChild(dialog.contentItem, "loginButton").enabled);

        // A second attempt while the first is out sends nothing more.
        dialog.login();
        compare(session.logins.length, 1);

        dialog.close();
        tryCompare(dialog, "visible", false);
        dialog.destroy();
        wait(0);
        compare(rememberedUserName(), "jane.doe@example.com");
    }

    function test_opensWithTheRememberedUserName() {
        rememberUserName("kept@example.com");
        const dialog = openDialog();
        compare(findChild(dialog.contentItem, "emailField").text, "kept@example.com");
        compare(findChild(dialog.contentItem, "passwordField").text, "");
    }

    function test_offlineSendsNothing() {
        Network.setOnline(false);
        const dialog = openDialog();
        typeInto(dialog, "emailField", "jane@example.com");
        typeInto(dialog, "passwordField", "secret");
        dialog.login();

        compare(dialog.statusText, connectionError);
        compare(session.logins, []);
        verify(!dialog.busy);
        compare(rememberedUserName(), "");
    }

    function test_failedSignInUnlocksTheDialog() {
        const dialog = openDialog();
        typeInto(dialog, "emailField", "jane@example.com");
        typeInto(dialog, "passwordField", "wrong");
        dialog.login();
        verify(dialog.busy);

        session.loginFailed("Error: Password Incorrect");
        compare(dialog.statusText, "Error: Password Incorrect");
        verify(!dialog.busy);
        verify(!findChild(dialog.header, "busyIndicator").running);
        verify(findChild(dialog.contentItem, "emailField").enabled);
        verify(findChild(dialog.contentItem, "passwordField").enabled);
        verify(findChild(dialog.contentItem, "loginButton").enabled);
        verify(dialog.opened);
    }

    function test_closesWhenTheSessionDecides_data() {
        return [
            { tag: "session created", announce: s => s.sessionCreated() },
            { tag: "program too old", announce: s => s.applicationVersionUnsupported("9.0", "3.5.0") },
        ];
    }

    function test_closesWhenTheSessionDecides(data) {
        const dialog = openDialog();
        typeInto(dialog, "emailField", "jane@example.com");
        typeInto(dialog, "passwordField", "secret");
        dialog.login();
        data.announce(session);
        tryCompare(dialog, "visible", false);
    }

    // Return in the address field goes on to an empty password, else signs in; Return in the
    // password field reaches the dialog, which signs in.
    function test_returnKey() {
        const dialog = openDialog();
        const email = typeInto(dialog, "emailField", "jane@example.com");
        const password = findChild(dialog.contentItem, "passwordField");
        email.forceActiveFocus();
        keyClick(Qt.Key_Return);
        tryVerify(() => password.activeFocus);
        compare(session.logins, []);

        password.text = "secret";
        keyClick(Qt.Key_Return);
        compare(session.logins.length, 1);

        session.loginFailed("Error: Password Incorrect");
        email.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(session.logins.length, 2);
    }

    function test_buttonSignsIn() {
        const dialog = openDialog();
        typeInto(dialog, "emailField", "jane@example.com");
        typeInto(dialog, "passwordField", "secret");
        mouseClick(findChild(dialog.contentItem, "loginButton"));
        compare(session.logins, [["jane@example.com", "secret"]]);
    }

    function test_forgottenPasswordOpensTheWebSite() {
        const dialog = openDialog();
        mouseClick(findChild(dialog.contentItem, "resetPasswordLink"));
        compare(ApplicationController.trackedEvents, ["Password Reset Clicked"]);
        compare(OpenedUrls.urls, ["https://website.invalid/reset_password"]);
        compare(session.logins, []);
    }
}
