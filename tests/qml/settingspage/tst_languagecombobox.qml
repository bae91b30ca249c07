import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/Common"

TestCase {
    id: testCase
    name: "LanguageCombobox"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: chooserComponent
        LanguageCombobox {}
    }

    function cleanup() {
        ApplicationController.reset("en_US");
    }

    function test_startsOnTheStoredLanguage_data() {
        return [
            { tag: "system locale outside the list", stored: "en_US", index: 0, text: "English" },
            { tag: "nothing stored", stored: "", index: 0, text: "English" },
            { tag: "English", stored: "en", index: 0, text: "English" },
            { tag: "French", stored: "fr", index: 1, text: "French" },
            { tag: "Portuguese", stored: "pt", index: 3, text: "Portuguese" },
            { tag: "Arabic", stored: "ar", index: 5, text: "Arabic" },
            // Only the exact code selects an entry.
            { tag: "a territory after a listed code", stored: "fr_CA", index: 0, text: "English" }
        ];
    }

    // The start selects without asking for a language: an unlisted system language stays as
    // it is until the user picks an entry.
    function test_startsOnTheStoredLanguage(data) {
        ApplicationController.reset(data.stored);
        const chooser = createTemporaryObject(chooserComponent, testCase);
        compare(chooser.currentIndex, data.index);
        compare(chooser.displayText, data.text);
        verify(chooser.initialized);
        compare(ApplicationController.languageRequests, []);
        compare(ApplicationController.currentLocale(), data.stored);
    }

    function test_pickingAnEntrySetsItsLanguage_data() {
        return [
            { tag: "French", index: 1, code: "fr", shown: "[LanguageCombobox] French" },
            { tag: "Spanish", index: 2, code: "es", shown: "Spanish" },
            { tag: "Russian", index: 4, code: "ru", shown: "[LanguageCombobox] Russian" },
            { tag: "Arabic", index: 5, code: "ar", shown: "[LanguageCombobox] Arabic" }
        ];
    }

    function test_pickingAnEntrySetsItsLanguage(data) {
        const chooser = createTemporaryObject(chooserComponent, testCase);
        chooser.currentIndex = data.index;
        compare(ApplicationController.languageRequests, [data.code]);
        // The names follow the new language, the chooser stays on the entry picked and asks
        // for nothing more.
        compare(chooser.currentIndex, data.index);
        compare(chooser.displayText, data.shown);
        compare(ApplicationController.languageRequests, [data.code]);
    }

    function test_pickingFromTheList() {
        const chooser = createTemporaryObject(chooserComponent, testCase);
        mouseClick(chooser);
        tryVerify(() => chooser.popup.opened);
        const list = findChild(chooser.popup.contentItem, "list");
        verify(list);
        tryVerify(() => list.itemAtIndex(1) !== null);
        mouseClick(list.itemAtIndex(1));
        compare(ApplicationController.languageRequests, ["fr"]);
        // Back to English: the untranslated names stay as they are.
        chooser.currentIndex = 0;
        compare(ApplicationController.languageRequests, ["fr", "en"]);
        compare(chooser.displayText, "English");
        compare(chooser.textAt(1), "French");
    }

    function test_neverTakesFocus() {
        const chooser = createTemporaryObject(chooserComponent, testCase);
        mouseClick(chooser);
        verify(!chooser.activeFocus);
    }
}
