import QtQuick
import QtQuick.Controls
import "../UIControls"

// The language of the interface. It starts on the language in use (English when that is none
// of these, without changing anything) and switches the program's language whenever the user
// picks another entry.
GMComboBox {
    id: control

    // Set once the start entry is chosen: from then on a change of entry is the user's choice.
    property bool initialized: false

    // The shown names in the order of the model; English, Spanish and Portuguese stay
    // untranslated. The names are written into the model rather than bound as a new model: a
    // new model would move the selection back to the first entry, English, and so switch the
    // language back at every language change.
    readonly property var languageNames: ["English",
        qsTr("French") + ApplicationController.emptyString,
        "Spanish",
        "Portuguese",
        qsTr("Russian") + ApplicationController.emptyString,
        qsTr("Arabic") + ApplicationController.emptyString]

    function showLanguageNames() {
        for (let i = 0; i < languages.count; ++i)
            languages.setProperty(i, "key", languageNames[i]);
    }

    implicitWidth: 160
    focusPolicy: Qt.NoFocus
    textRole: "key"

    model: ListModel {
        id: languages

        ListElement {
            key: "English"
            code: "en"
        }
        ListElement {
            key: "French"
            code: "fr"
        }
        ListElement {
            key: "Spanish"
            code: "es"
        }
        ListElement {
            key: "Portuguese"
            code: "pt"
        }
        ListElement {
            key: "Russian"
            code: "ru"
        }
        ListElement {
            key: "Arabic"
            code: "ar"
        }
    }

    onLanguageNamesChanged: showLanguageNames()

    Component.onCompleted: {
        showLanguageNames();
        const current = ApplicationController.currentLocale();
        for (let i = 0; i < languages.count; ++i) {
            if (languages.get(i).code === current) {
                currentIndex = i;
                break;
            }
        }
        initialized = true;
    }

    onCurrentIndexChanged: {
        if (initialized && currentIndex >= 0)
            ApplicationController.setLanguage(languages.get(currentIndex).code);
    }
}
