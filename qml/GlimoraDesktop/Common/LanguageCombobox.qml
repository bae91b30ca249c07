import QtQuick
import QtQuick.Controls
import "../UIControls"

// The language of the interface. It starts on the language in use (English when that is none
// of these) and switches the program's language whenever the user picks another.
GMComboBox {
    id: control

    property bool initialized: false

    implicitWidth: 160
    focusPolicy: Qt.NoFocus
    textRole: "key"
    model: [
        { key: "English", code: "en" },
        { key: qsTr("French"), code: "fr" },
        { key: "Spanish", code: "es" },
        { key: "Portuguese", code: "pt" },
        { key: qsTr("Russian"), code: "ru" },
        { key: qsTr("Arabic"), code: "ar" }
    ]

    Component.onCompleted: {
        const index = model.findIndex(language => language.code === ApplicationController.currentLocale());
        if (index >= 0)
            currentIndex = index;
        initialized = true;
    }

    onCurrentIndexChanged: {
        if (initialized)
            ApplicationController.setLanguage(model[currentIndex].code);
    }
}
