import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/GlimoraDesktop"

TestCase {
    id: testCase
    name: "SettingsPage"
    when: windowShown
    visible: true
    width: 900
    height: 900

    readonly property color accent: "#7bd1e5"

    StubSessionController {
        id: session
    }

    // The main window's side of presenter mode: its settings object and the touch visualiser
    // that follows it.
    QtObject {
        id: hostSettings
        property bool presenterModeEnabled: false
    }

    Rectangle {
        id: touchVisualizer
        anchors.fill: parent
        color: "transparent"
        visible: hostSettings.presenterModeEnabled
        z: 1
    }

    Component {
        id: pageComponent
        SettingsPage {
            width: testCase.width
            height: testCase.height
            sessionController: session
            shellSettings: hostSettings
        }
    }

    function init() {
        ApplicationController.reset("en_US");
        session.email = "dentist@example.com";
        session.cloudQuota = 300;
        session.logoutCalls = 0;
        DocumentController.galleryModel = Qt.createQmlObject("import QtQuick; QtObject { property int cloudCount: 0 }",
                                                             testCase);
        hostSettings.presenterModeEnabled = false;
    }

    function cleanup() {
        ApplicationController.reset("en_US");
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        return page;
    }

    function test_rowsShowTheAccount() {
        const page = createPage();
        compare(findChild(page, "accountRow").labelText, "Signed in as");
        compare(findChild(page, "accountRow").valueText, "dentist@example.com");
        session.email = "other@example.com";
        compare(findChild(page, "accountRow").valueText, "other@example.com");
        compare(findChild(page, "storageRow").labelText, "Case Storage");
        compare(findChild(page, "versionLabel").text, "Version 3.5.0");
    }

    function test_accountAddressAtTheWindowsFirstWidth_data() {
        return [
            { tag: "an address of usual length", email: "dr.marisol.okafor@example.com", whole: true },
            { tag: "a longer address", email: "dr.marisol.okafor-lindqvist@example-clinic.com", whole: false }
        ];
    }

    // In the window's first width the account row has room for an address of usual length; a
    // longer one loses its end.
    function test_accountAddressAtTheWindowsFirstWidth(data) {
        session.email = data.email;
        const page = createTemporaryObject(pageComponent, testCase, { width: 768 });
        const value = findChild(findChild(page, "accountRow"), "value");
        compare(value.text, data.email);
        verify(waitForItemPolished(page));
        tryCompare(value, "truncated", !data.whole);
        compare(value.elide, Text.ElideRight);
    }

    function test_headerShowsTheCaptionWithoutANextButton_data() {
        return [
            { tag: "text button", asIcon: false, button: "nextButton" },
            { tag: "share icon", asIcon: true, button: "shareButton" }
        ];
    }

    // The page ends no workflow step, so its header offers no way on, in either form.
    function test_headerShowsTheCaptionWithoutANextButton(data) {
        const page = createPage();
        const header = findChild(page, "headerBar");
        header.nextButtonAsIcon = data.asIcon;
        compare(findChild(header, "captionLabel").text, "Settings");
        verify(!findChild(header, data.button).visible);
    }

    function test_signOutTileLogsOut() {
        const page = createPage();
        mouseClick(findChild(page, "signOutTile"));
        compare(session.logoutCalls, 1);
    }

    function test_storageAgainstTheQuota_data() {
        return [
            { tag: "empty", count: 0, quota: 300, text: "0 / 300 cases", colour: accent },
            { tag: "just below four fifths", count: 239, quota: 300, text: "239 / 300 cases", colour: accent },
            { tag: "four fifths", count: 240, quota: 300, text: "240 / 300 cases", colour: "#DDDD1F" },
            { tag: "one below the quota", count: 299, quota: 300, text: "299 / 300 cases", colour: "#DDDD1F" },
            { tag: "at the quota", count: 300, quota: 300, text: "300 / 300 cases", colour: "red" },
            { tag: "over the quota", count: 301, quota: 300, text: "301 / 300 cases", colour: "red" },
            // 0.8 × 15 is a hair above 12 in floating point; twelve is still four fifths.
            { tag: "four fifths of an odd quota", count: 12, quota: 15, text: "12 / 15 cases", colour: "#DDDD1F" },
            { tag: "below four fifths of an odd quota", count: 11, quota: 15, text: "11 / 15 cases", colour: accent }
        ];
    }

    function test_storageAgainstTheQuota(data) {
        DocumentController.galleryModel.cloudCount = data.count;
        session.cloudQuota = data.quota;
        const row = findChild(createPage(), "storageRow");
        compare(row.valueText, data.text);
        verify(Qt.colorEqual(row.valueTextColor, data.colour), "saw " + row.valueTextColor + ", expected " + data.colour);
    }

    function test_storageFollowsTheGallery() {
        const row = findChild(createPage(), "storageRow");
        DocumentController.galleryModel.cloudCount = 300;
        compare(row.valueText, "300 / 300 cases");
        verify(Qt.colorEqual(row.valueTextColor, "red"));
        // Signed out, the document controller has no gallery.
        DocumentController.galleryModel = null;
        compare(row.valueText, "0 / 300 cases");
    }

    function test_presenterSwitchShowsTheTouchVisualiser() {
        const page = createPage();
        const presenterSwitch = findChild(page, "presenterSwitch");
        verify(!presenterSwitch.checked);
        verify(!touchVisualizer.visible);

        mouseClick(presenterSwitch);
        verify(hostSettings.presenterModeEnabled);
        verify(touchVisualizer.visible);

        mouseClick(presenterSwitch);
        verify(!hostSettings.presenterModeEnabled);
        verify(!touchVisualizer.visible);
    }

    function test_presenterSwitchShowsTheStoredSetting() {
        hostSettings.presenterModeEnabled = true;
        verify(findChild(createPage(), "presenterSwitch").checked);
    }

    // Picking a language re-translates the page at once, the chooser included, and the
    // chooser stays on the language picked.
    function test_choosingALanguageRetranslatesThePage() {
        const page = createPage();
        const chooser = findChild(page, "languageChooser");
        compare(findChild(page, "storageRow").labelText, "Case Storage");

        chooser.currentIndex = 4;
        compare(ApplicationController.languageRequests, ["ru"]);
        compare(findChild(page, "storageRow").labelText, "[SettingsPage] Case Storage");
        compare(findChild(page, "accountRow").labelText, "[SettingsPage] Signed in as");
        compare(findChild(page, "storageRow").valueText, "[SettingsPage] 0 / 300 cases");
        compare(findChild(page, "versionLabel").text, "[SettingsPage] Version 3.5.0");
        compare(findChild(page, "captionLabel").text, "[SettingsPage] Settings");
        compare(chooser.currentIndex, 4);
        compare(chooser.displayText, "[LanguageCombobox] Russian");
    }
}
